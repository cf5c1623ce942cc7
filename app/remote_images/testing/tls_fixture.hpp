// Test support for the remote fetch: a certificate authority and server certificates made with
// Debian's openssl, and HTTPS servers on 127.0.0.1 started as child processes (the scripted
// Python server, or `openssl s_server -WWW`) that end with the test or after 60 s.
#pragma once

#include "platform/fs/testing/scratch_folder.hpp"


#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morv::testing {

// Absolute, since the servers start in a folder of their own; from the source root, as __FILE__
// may be relative to wherever the compiler ran.
inline std::string tls_server_script() {
    const std::filesystem::path root = std::filesystem::path(MORV_TESTDATA).parent_path();
    return (root / "app/remote_images/testing/tls_image_server.py").string();
}

// Keys and certificates in a folder of their own: ca.pem trusted by the tests; good (img.test and
// the other test names), wrong-name (other.test), untrusted (signed by a second authority) and
// expired, each as NAME.pem with NAME.key.
class TestAuthority {
public:
    TestAuthority() {
        const std::string d = folder_.path().string();
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
        std::string script = "set -e; cd '" + d + "'; exec 2>openssl.log;";
        for (const char* ca : {"ca", "rogue"})
            script += std::string(" openssl req -x509 ") + key + " -keyout " + ca + ".key -out " + ca +
                      ".pem -subj /CN=morv-test-" + ca + " -days 2 >/dev/null;";
        const struct {
            const char* name;
            const char* ca;
            const char* names;
            const char* days;
        } certs[] = {
            {"good", "ca", "DNS:img.test,DNS:block.test,DNS:loopback2.test,DNS:private.test", "2"},
            {"wrong-name", "ca", "DNS:other.test", "2"},
            {"untrusted", "rogue", "DNS:img.test", "2"},
            {"expired", "ca", "DNS:img.test", "-1"},
        };
        for (const auto& c : certs) {
            const std::string n = c.name;
            script += " openssl req " + key + " -keyout " + n + ".key -out " + n + ".csr -subj /CN=" + n +
                      " >/dev/null; printf 'subjectAltName=%s\\n' '" + c.names + "' > " + n + ".ext;" +
                      " openssl x509 -req -in " + n + ".csr -CA " + c.ca + ".pem -CAkey " + c.ca +
                      ".key -CAcreateserial -days " + c.days + " -extfile " + n + ".ext -out " + n +
                      ".pem >/dev/null;";
        }
        ok_ = std::system(script.c_str()) == 0;
    }
    bool ok() const { return ok_; }
    std::filesystem::path cert(const std::string& name) const { return folder_ / (name + ".pem"); }
    std::filesystem::path key(const std::string& name) const { return folder_ / (name + ".key"); }
    std::string ca_pem() const { return fs::read_bytes(folder_ / "ca.pem"); }

private:
    fs::ScratchFolder folder_;
    bool ok_ = false;
};

// A child process with its standard input and output on pipes; its input closes and it is
// terminated and reaped when the value goes.
class ChildServer {
public:
    ChildServer(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 2);
            ::close(in[1]);
            ::close(out[0]);
            if (::chdir(cwd.c_str()) != 0)
                ::_exit(126);
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = ::fdopen(out[0], "r");
    }
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;
    ~ChildServer() {
        if (stdin_ >= 0)
            ::close(stdin_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (stdout_ != nullptr)
            std::fclose(stdout_);
    }

    // The next line of output without its line break; empty at the end.
    std::string line() {
        char buffer[512];
        if (stdout_ == nullptr || std::fgets(buffer, sizeof buffer, stdout_) == nullptr)
            return {};
        std::string text = buffer;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    FILE* stdout_ = nullptr;
};

// The scripted server with one certificate of the authority, serving FILES (image.png,
// corrupt.png) and counting connections into its state folder.
class ScriptedServer {
public:
    ScriptedServer(const TestAuthority& authority, const std::string& cert, const std::filesystem::path& files)
        : child_({"python3", tls_server_script(), authority.cert(cert).string(), authority.key(cert).string(),
                  files.string(), state_.path().string()},
                 files) {
        const std::string first = child_.line();
        if (first.starts_with("PORT "))
            port_ = static_cast<std::uint16_t>(std::stoi(first.substr(5)));
    }
    std::uint16_t port() const { return port_; }
    int connections() const { return std::stoi("0" + fs::read_bytes(state_ / "connections")); }
    std::string violations() const { return fs::read_bytes(state_ / "violations"); }
    std::string note(const std::string& name) const { return fs::read_bytes(state_ / name); }

private:
    fs::ScratchFolder state_;
    ChildServer child_;
    std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t free_loopback_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

// `openssl s_server -WWW` serving the files of its folder over HTTPS, for plain successes.
class OpensslServer {
public:
    OpensslServer(const TestAuthority& authority, const std::filesystem::path& files)
        : port_(free_loopback_port()),
          child_({"timeout", "60", "openssl", "s_server", "-WWW", "-accept", "127.0.0.1:" + std::to_string(port_),
                  "-cert", authority.cert("good").string(), "-key", authority.key("good").string()},
                 files) {
        // s_server prints ACCEPT once it listens.
        for (std::string l = child_.line(); !l.empty() && l.find("ACCEPT") == std::string::npos; l = child_.line()) {
        }
    }
    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_;
    ChildServer child_;
};

}  // namespace morv::testing
