#!/usr/bin/env python3
"""The remote fetch tests' scripted HTTPS server on 127.0.0.1.

    tls_image_server.py CERT KEY FILES STATE

Serves the routes below with the certificate CERT, prints "PORT n" once listening, and counts
every accepted connection (before the handshake) into STATE/connections. A request whose headers
are not exactly what the program may send is answered 400 and noted in STATE/violations. Ends
when its standard input closes or after 60 s, whichever is first.
"""
import gzip
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time

CERT, KEY, FILES, STATE = sys.argv[1:5]
CAP = 16 * 1024 * 1024
FORBIDDEN = ('Accept', 'Accept-Encoding', 'Cookie', 'Referer', 'Authorization', 'Proxy-Authorization',
             'Proxy-Connection')
lock = threading.Lock()
connections = 0


def note(name, text):
    with lock:
        with open(os.path.join(STATE, name), 'a') as f:
            f.write(text + '\n')


def file_bytes(name):
    with open(os.path.join(FILES, name), 'rb') as f:
        return f.read()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def send_body(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if not any(name == 'Content-Length' for name, _ in headers):
            self.send_header('Content-Length', str(len(body)))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, status, location):
        headers = [('Location', location)] if location is not None else []
        self.send_body(status, b'moved', headers)

    def headers_allowed(self):
        problems = []
        if self.headers.get('User-Agent') != 'Morv/0.4':
            problems.append('User-Agent %r' % self.headers.get('User-Agent'))
        problems += ['%s present' % name for name in FORBIDDEN if name in self.headers]
        if self.request_version != 'HTTP/1.1':
            problems.append(self.request_version)
        if problems:
            note('violations', '%s: %s' % (self.path, ', '.join(problems)))
        return not problems

    def do_GET(self):
        self.close_connection = True
        if not self.headers_allowed():
            self.send_body(400, b'bad headers')
            return
        path = self.path
        png = file_bytes('image.png')
        if path == '/image.png':
            self.send_body(200, png, [('Content-Type', 'image/png')])
        elif path.startswith('/redirect/'):
            n = int(path[len('/redirect/'):])
            if n == 0:
                self.send_body(200, png)
            else:
                self.redirect(302, '/redirect/%d' % (n - 1))
        elif path == '/see-other':
            self.redirect(303, 'https://img.test:8443/image.png')
        elif path == '/nolocation':
            self.redirect(302, None)
        elif path == '/to-http':
            self.redirect(301, 'http://img.test/image.png')
        elif path == '/to-port':
            self.redirect(302, 'https://img.test:444/image.png')
        elif path == '/to-private':
            self.redirect(307, 'https://private.test/image.png')
        elif path == '/to-loopback2':
            self.redirect(308, 'https://loopback2.test/image.png')
        elif path == '/missing':
            self.send_body(404, b'not here')
        elif path == '/no-content':
            self.send_response(204)
            self.send_header('Connection', 'close')
            self.end_headers()
        elif path == '/declared-large':
            self.send_response(200)
            self.send_header('Content-Length', str(CAP + 1))
            self.end_headers()
            self.wfile.flush()
            note('sent', 'head only')
        elif path == '/bad-length':
            self.send_response(200)
            self.send_header('Content-Length', 'abc')
            self.send_header('Connection', 'close')
            self.end_headers()
            self.wfile.write(png)
        elif path == '/chunked-bomb':
            self.send_response(200)
            self.send_header('Transfer-Encoding', 'chunked')
            self.end_headers()
            chunk = b'\x89PNG\r\n\x1a\n' + b'\0' * (65536 - 8)
            sent = 0
            try:
                while sent < CAP + 1:
                    part = chunk[:min(len(chunk), CAP + 1 - sent)]
                    self.wfile.write(b'%x\r\n%s\r\n' % (len(part), part))
                    sent += len(part)
                self.wfile.write(b'0\r\n\r\n')
            except OSError:
                pass
        elif path == '/stream':
            self.send_response(200)
            self.send_header('Content-Length', str(CAP))
            self.end_headers()
            try:
                self.wfile.write(png[:16384])
                self.wfile.flush()
                note('streaming', 'first chunk')
                for _ in range(400):
                    time.sleep(0.02)
                    self.wfile.write(b'\0' * 16384)
                    self.wfile.flush()
                note('streaming', 'complete')
            except OSError:
                note('streaming', 'aborted')
        elif path == '/loop':
            self.redirect(302, '/loop')
        elif path == '/http09':
            self.wfile.write(png)  # no status line at all
        elif path == '/header-flood':
            self.wfile.write(b'HTTP/1.1 200 OK\r\n')
            try:
                for i in range(20000):
                    self.wfile.write(b'X-Flood-%d: %s\r\n' % (i, b'a' * 60))
            except OSError:
                pass
        elif path == '/exact':
            self.send_body(200, png + b'\0' * (CAP - len(png)))
        elif path == '/undeclared-over':
            self.send_response(200)
            self.send_header('Connection', 'close')
            self.end_headers()
            try:
                self.wfile.write(png + b'\0' * (CAP + 1 - len(png)))
            except OSError:
                pass
        elif path == '/silent':
            time.sleep(12)
        elif path == '/corrupt.png':
            self.send_body(200, file_bytes('corrupt.png'))
        elif path == '/tiff':
            self.send_body(200, b'II*\0\x08\0\0\0' + b'\0' * 64)
        elif path == '/bmp':
            self.send_body(200, b'BM' + b'\0' * 64)
        elif path == '/html':
            self.send_body(200, b'<!DOCTYPE html><html><body>an image</body></html>', [('Content-Type', 'text/html')])
        elif path == '/gzip':
            self.send_body(200, gzip.compress(png), [('Content-Encoding', 'gzip')])
        else:
            self.send_body(404, b'no such route')


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def get_request(self):
        global connections
        sock, address = self.socket.accept()
        with lock:
            connections += 1
            with open(os.path.join(STATE, 'connections.tmp'), 'w') as f:
                f.write(str(connections))
            os.replace(os.path.join(STATE, 'connections.tmp'), os.path.join(STATE, 'connections'))
        sock.settimeout(15)
        return context.wrap_socket(sock, server_side=True), address

    def handle_error(self, request, client_address):
        pass  # failed handshakes are what some tests want


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server = Server(('127.0.0.1', 0), Handler, bind_and_activate=True)
with open(os.path.join(STATE, 'connections'), 'w') as f:
    f.write('0')


def stop_when_parent_goes():
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=stop_when_parent_goes, daemon=True).start()
threading.Timer(60, lambda: os._exit(0)).start()
print('PORT %d' % server.server_address[1], flush=True)
server.serve_forever()
