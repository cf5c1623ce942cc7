#!/usr/bin/env python3
"""Counts the open state of the shell's records: the public data members of EditorWindow, EditorTab,
EditorApp and ui::Chrome, and the places (outside the record's own header) that name one of them after
"." or "->" without a call, with the files they are in. Names are matched as text, so a field
that shares its name with another record's is counted wherever that name appears: the figures
are an upper bound, comparable from one tree to the next.

    scripts/count_open_fields.py
"""
import re,subprocess,sys
def body(path, head):
    s=open(path).read(); i=s.index(head); j=s.index('{',i); d=0
    for k in range(j,len(s)):
        if s[k]=='{': d+=1
        elif s[k]=='}':
            d-=1
            if d==0: return s[j+1:k], head.startswith('class')
def fields(b, is_class):
    pub = not is_class; out=[]; depth=0
    for line in b.split('\n'):
        t=re.sub(r'\s*//.*$','',line).strip()
        if depth==0:
            if t.startswith('public:'): pub=True; continue
            if t.startswith('private:') or t.startswith('protected:'): pub=False; continue
        opened=t.count('{')-t.count('}')
        if depth==0 and pub and t.endswith(';') and '(' not in t.split('=')[0] and not t.startswith(('using','friend','static','//','struct','enum','class','template')):
            m=re.search(r'([A-Za-z_]\w*)\s*(=[^;]*|\{[^;]*\})?;\s*(//.*)?$', t)
            if m: out.append(m.group(1))
        depth+=opened
    return out
files=subprocess.run("git ls-files 'app/*.cpp' 'app/*.hpp'",shell=True,capture_output=True,text=True).stdout.split()
for path,head in [('app/shell/window/editor_window.hpp','class EditorWindow {'),('app/shell/tab/editor_tab.hpp','class EditorTab {'),('app/shell/editor_app.hpp','class EditorApp {'),('app/ui/chrome/chrome.hpp','class Chrome {')]:
    b,isc=body(path,head); fs=fields(b,isc)
    pat=re.compile(r'(\.|->)('+'|'.join(map(re.escape,fs))+r')\b(?!\s*\()') if fs else None
    # A write: assigned, stepped, or changed through a mutating member (reset, push_back ...).
    wpat=re.compile(r'(\.|->)('+'|'.join(map(re.escape,fs))+r')\b\s*(=(?!=)|\+=|-=|\|=|\+\+|--|\.(reset|push_back|emplace_back|emplace|insert|erase|clear|pop_back)\s*\()') if fs else None
    writers=set(); sites=0; wfiles=set(); wsites=0
    for f in files:
        if f==path: continue
        txt=open(f,errors='replace').read()
        n=len(pat.findall(txt)) if pat else 0
        if n: writers.add(f); sites+=n
        w=len(wpat.findall(txt)) if wpat else 0
        if w: wfiles.add(f); wsites+=w
    print(f"{head[:-2]}: {len(fs)} public fields; named at {sites} sites in {len(writers)} files; written at {wsites} sites in {len(wfiles)} files")
