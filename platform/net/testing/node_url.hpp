// Test support: Node's WHATWG URL as the reference parser. Each case is run as
// `new URL(input, base).href` in one `node -e` process; no network is involved.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv::net::testing {

struct NodeCase {
    std::string input;
    std::optional<std::string> base;
};

// A JSON string literal of UTF-8 text.
inline std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Node's href for each case, or nothing where Node throws or the result is not an https URL
// (the subset our parser reads). Returns an empty list when Node cannot be run.
inline std::vector<std::optional<std::string>> node_hrefs(const std::vector<NodeCase>& cases) {
    std::string folder = (std::filesystem::temp_directory_path() / "morv-url-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr)
        return {};
    const std::string data = folder + "/cases.json";
    {
        std::ofstream f(data, std::ios::binary);
        f << "[";
        for (std::size_t i = 0; i < cases.size(); ++i) {
            f << (i ? ",\n" : "") << "[" << json_string(cases[i].input) << ","
              << (cases[i].base ? json_string(*cases[i].base) : "null") << "]";
        }
        f << "]\n";
    }
    const std::string script =
        "const cases = JSON.parse(require(\"fs\").readFileSync(process.argv[1], \"utf8\"));"
        "const out = [];"
        "for (const [input, base] of cases) {"
        "  let r = \"-\";"
        "  try { const u = base === null ? new URL(input) : new URL(input, base);"
        "        if (u.protocol === \"https:\") r = \"+\" + u.href; } catch (e) {}"
        "  out.push(r);"
        "}"
        "process.stdout.write(out.join(\"\\n\") + \"\\n\");";
    const std::string command = "node -e '" + script + "' '" + data + "'";
    std::vector<std::optional<std::string>> results;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::string line;
        int c;
        while ((c = std::fgetc(p)) != EOF) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            if (line.starts_with('+'))
                results.emplace_back(line.substr(1));
            else
                results.emplace_back(std::nullopt);
            line.clear();
        }
        if (::pclose(p) != 0)
            results.clear();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (results.size() != cases.size())
        results.clear();
    return results;
}

}  // namespace morv::net::testing
