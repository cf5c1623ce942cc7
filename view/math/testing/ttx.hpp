// Test helpers: a font dumped by ttx (Debian's fonttools) read back as an element tree, and the
// running of ttx itself on bytes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace morv::testing {

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<XmlElement> children;

    const XmlElement* child(std::string_view n) const {
        for (const XmlElement& c : children)
            if (c.name == n)
                return &c;
        return nullptr;
    }
    std::vector<const XmlElement*> all(std::string_view n) const {
        std::vector<const XmlElement*> out;
        for (const XmlElement& c : children)
            if (c.name == n)
                out.push_back(&c);
        return out;
    }
    std::string attribute(const std::string& a) const {
        auto it = attributes.find(a);
        return it == attributes.end() ? std::string() : it->second;
    }
    long number(const std::string& a) const { return std::stol(attribute(a), nullptr, 0); }
};

// The element tree of ttx's XML: tags and attributes only; text, comments and the declaration
// are skipped. Entities are left as they are (glyph names have none).
inline XmlElement parse_xml(std::string_view text) {
    XmlElement root;
    std::vector<XmlElement*> stack{&root};
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        if (text.substr(at, 4) == "<!--") {
            at = text.find("-->", at);
            at = at == std::string_view::npos ? text.size() : at + 3;
            continue;
        }
        const std::size_t end = text.find('>', at);
        if (end == std::string_view::npos)
            break;
        std::string_view tag = text.substr(at + 1, end - at - 1);
        at = end + 1;
        if (tag.empty() || tag[0] == '?')
            continue;
        if (tag[0] == '/') {
            if (stack.size() > 1)
                stack.pop_back();
            continue;
        }
        const bool closed = tag.back() == '/';
        if (closed)
            tag.remove_suffix(1);
        XmlElement e;
        std::size_t i = tag.find_first_of(" \t\n");
        e.name = std::string(tag.substr(0, i));
        while (i != std::string_view::npos && i < tag.size()) {
            const std::size_t eq = tag.find('=', i);
            if (eq == std::string_view::npos)
                break;
            std::size_t name_start = tag.find_first_not_of(" \t\n", i);
            const std::string name(tag.substr(name_start, eq - name_start));
            const char quote = tag[eq + 1];
            const std::size_t close = tag.find(quote, eq + 2);
            e.attributes[name] = std::string(tag.substr(eq + 2, close - eq - 2));
            i = close + 1;
        }
        stack.back()->children.push_back(std::move(e));
        if (!closed)
            stack.push_back(&stack.back()->children.back());
    }
    return root;
}

// Runs a shell command; its exit status.
inline int run_command(const std::string& command) { return std::system(command.c_str()); }

inline std::filesystem::path temp_file(std::string_view stem) {
    return std::filesystem::temp_directory_path() /
           (std::string(stem) + "-" + std::to_string(getpid()) + "-" + std::to_string(std::rand()));
}

inline void write_file(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// ttx's dump of the named tables of a font file (each "-t TABLE"), or nothing when ttx fails.
inline std::optional<std::string> ttx_dump(const std::filesystem::path& font, const std::vector<std::string>& tables) {
    const std::filesystem::path out = temp_file("morv-ttx");
    std::string command = "ttx -q";
    for (const std::string& t : tables)
        command += " -t " + t;
    command += " -o '" + out.string() + "' '" + font.string() + "' >/dev/null 2>&1";
    if (run_command(command) != 0)
        return std::nullopt;
    std::string text = read_file(out);
    std::filesystem::remove(out);
    return text;
}

// The font with one table dumped by ttx, edited, and merged back into it (ttx -m): the new
// file's bytes, or nothing when ttx fails.
inline std::optional<std::vector<std::byte>> patch_font(std::span<const std::byte> font, const std::string& table,
                                                        const std::function<std::string(std::string)>& edit) {
    const std::filesystem::path original = temp_file("morv-font") += ".otf";
    const std::filesystem::path xml = temp_file("morv-table") += ".ttx";
    const std::filesystem::path patched = temp_file("morv-patched") += ".otf";
    write_file(original, font);
    std::optional<std::vector<std::byte>> out;
    if (auto dump = ttx_dump(original, {table})) {
        {
            std::ofstream f(xml);
            f << edit(std::move(*dump));
        }
        if (run_command("ttx -q -m '" + original.string() + "' -o '" + patched.string() + "' '" + xml.string() +
                        "' >/dev/null 2>&1") == 0) {
            const std::string bytes = read_file(patched);
            out.emplace(reinterpret_cast<const std::byte*>(bytes.data()),
                        reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size());
        }
    }
    for (const auto& p : {original, xml, patched})
        std::filesystem::remove(p);
    return out;
}

// A MATH table dump with italic corrections for the named glyphs (the embedded math font has
// none), as the first record of its glyph info.
inline std::string with_italic_corrections(std::string math, const std::vector<std::pair<std::string, int>>& glyphs) {
    std::string record = "<MathItalicsCorrectionInfo><Coverage>";
    for (const auto& [name, value] : glyphs)
        record += "<Glyph value=\"" + name + "\"/>";
    record += "</Coverage>";
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        record += "<ItalicsCorrection index=\"" + std::to_string(i) + "\"><Value value=\"" +
                  std::to_string(glyphs[i].second) + "\"/></ItalicsCorrection>";
    record += "</MathItalicsCorrectionInfo>";
    const std::string open = "<MathGlyphInfo>";
    const std::size_t at = math.find(open);
    if (at != std::string::npos)
        math.insert(at + open.size(), record);
    return math;
}

}  // namespace morv::testing
