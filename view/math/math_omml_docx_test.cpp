// The Office Math fragments in real Word packages, read by outside programs: every fragment of
// the TeX corpus, inline and display, in a minimal word/document.xml packaged with our ZIP writer,
// passes xmllint; pandoc's Word reader gives back TeX of the same structure (fractions, roots,
// n-ary operators and their limits, accents and bars, matrices and cases); LibreOffice converts
// twenty formulas to PDF and pdftotext finds their characters there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/utf8.hpp"
#include "platform/zip/zip.hpp"
#include "view/math/omml.hpp"
#include "view/math/testing/tex_corpus.hpp"

namespace morv {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the temporary directory, removed afterwards.
struct Scratch {
    fs::path dir;
    explicit Scratch(std::string_view name)
        : dir(fs::temp_directory_path() / ("morv-omml-" + std::string(name) + "-" + std::to_string(getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
};

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The standard output of `command`; `status` is its exit status (-1 when it could not run).
std::string run(const std::string& command, int& status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        status = -1;
        return out;
    }
    std::array<char, 65536> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0;)
        out.append(buffer.data(), n);
    const int raw = pclose(p);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

constexpr std::string_view CONTENT_TYPES =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";

constexpr std::string_view PACKAGE_RELATIONSHIPS =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
    R"(Target="word/document.xml"/></Relationships>)";

// One paragraph of text, then one holding the formula; the text marks where each formula's
// output starts ("@@7@@").
std::string marked_paragraphs(std::size_t k, const std::string& fragment) {
    return "<w:p><w:r><w:t>@@" + std::to_string(k) + "@@</w:t></w:r></w:p><w:p>" + fragment + "</w:p>\n";
}

std::string document_xml(const std::string& paragraphs) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\n"
           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
           R"(xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"><w:body>)" +
           paragraphs + "</w:body></w:document>\n";
}

// Writes the parts under dir/parts (for xmllint) and packages them with the editor's own ZIP
// writer as dir/NAME.docx; empty when packaging failed.
fs::path package(const fs::path& dir, std::string_view name, const std::string& document) {
    const fs::path parts = dir / "parts";
    write_file(parts / "[Content_Types].xml", CONTENT_TYPES);
    write_file(parts / "_rels" / ".rels", PACKAGE_RELATIONSHIPS);
    write_file(parts / "word" / "document.xml", document);
    zip::ZipPackage zipped;
    for (auto [part, text] : {std::pair<std::string_view, std::string_view>{"[Content_Types].xml", CONTENT_TYPES},
                              {"_rels/.rels", PACKAGE_RELATIONSHIPS},
                              {"word/document.xml", document}})
        if (!zip::add_package_part(zipped, part, text, false))
            return {};
    auto bytes = zip::finish_package(std::move(zipped));
    if (!bytes)
        return {};
    const fs::path docx = dir / (std::string(name) + ".docx");
    write_file(docx, *bytes);
    return docx;
}

// Every corpus formula, inline and display, as (source, display, fragment or empty).
struct Formula {
    std::string tex;
    bool display = false;
    std::string omml;
};

std::vector<Formula> corpus_formulas() {
    std::vector<Formula> out;
    for (const char* tex : testing::TEX_CORPUS)
        for (bool display : {false, true})
            out.push_back({tex, display, omml::to_omml(tex, display).value_or("")});
    return out;
}

// The formulas of the corpus without OMML: style changes other than the one in force.
const std::set<std::pair<std::string, bool>> WITHOUT_OMML = {
    {R"tex(\dfrac{a}{b})tex", false},
    {R"tex(\tfrac{a}{b})tex", true},
};

std::string corpus_document(const std::vector<Formula>& formulas) {
    std::string paragraphs;
    for (std::size_t k = 0; k < formulas.size(); ++k)
        paragraphs += marked_paragraphs(k, formulas[k].omml);
    return document_xml(paragraphs);
}

TEST(OmmlInWord, EveryCorpusFragmentIsWellFormedInItsPackage) {
    const std::vector<Formula> formulas = corpus_formulas();
    for (const Formula& f : formulas)
        EXPECT_EQ(f.omml.empty(), WITHOUT_OMML.contains({f.tex, f.display})) << f.tex << (f.display ? " (display)" : "");
    Scratch scratch("xmllint");
    const fs::path docx = package(scratch.dir, "corpus", corpus_document(formulas));
    ASSERT_FALSE(docx.empty()) << "packaging failed";
    int status = 0;
    const std::string errors =
        run("xmllint --noout " + quoted(scratch.dir / "parts" / "word" / "document.xml") + " 2>&1", status);
    EXPECT_EQ(status, 0) << errors;
    // The package holds the three parts under their names.
    const std::string listing = run("zip -sf " + quoted(docx) + " 2>&1", status);
    EXPECT_NE(listing.find("Archive contains:\n  [Content_Types].xml\n  _rels/.rels\n  word/document.xml\nTotal 3 entries"),
              std::string::npos)
        << listing;
}

// ---------------------------------------------------------------------------------------------
// The structure of TeX: the commands that make structure, in order, with their spellings merged
// (\dfrac and \binom are fractions, \widehat a hat, \overrightarrow a vector arrow), a root with
// an index apart from a square root, each n-ary operator with the limits it has ("sum_^"; an
// empty limit as pandoc writes it, "^{}", is none), every matrix environment one "matrix" and
// cases, written as an environment or as a brace left of a matrix, "cases".

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::size_t skip_spaces(std::string_view s, std::size_t at) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\t'))
        ++at;
    return at;
}

// The text of one TeX argument at `at` (a braced group, a command or one character); moves `at`
// past it.
std::string_view argument(std::string_view s, std::size_t& at) {
    at = skip_spaces(s, at);
    if (at >= s.size())
        return {};
    const std::size_t start = at;
    if (s[at] == '{') {
        int depth = 0;
        for (; at < s.size(); ++at) {
            if (s[at] == '\\') {
                ++at;
                continue;
            }
            if (s[at] == '{')
                ++depth;
            else if (s[at] == '}' && --depth == 0)
                break;
        }
        const std::string_view inner = s.substr(start + 1, std::min(at, s.size()) - start - 1);
        ++at;
        return inner;
    }
    if (s[at] == '\\') {
        ++at;
        while (at < s.size() && is_letter(s[at]))
            ++at;
        return s.substr(start, at - start);
    }
    ++at;
    return s.substr(start, 1);
}

std::string nary_limits(std::string_view s, std::size_t& at) {
    bool sub = false, sup = false;
    for (;;) {
        std::size_t j = skip_spaces(s, at);
        for (std::string_view word : {"\\limits", "\\nolimits"})
            if (s.substr(j).starts_with(word) && !(j + word.size() < s.size() && is_letter(s[j + word.size()])))
                j = skip_spaces(s, j + word.size());
        if (j >= s.size() || (s[j] != '_' && s[j] != '^'))
            return std::string(sub ? "_" : "") + (sup ? "^" : "");
        const char mark = s[j];
        at = j + 1;
        const std::string_view limit = argument(s, at);
        const bool empty = limit.find_first_not_of(" ") == std::string_view::npos;
        (mark == '_' ? sub : sup) |= !empty;
    }
}

std::vector<std::string> structure(std::string_view s) {
    static const std::set<std::string_view> NARY = {"sum",    "prod",    "coprod", "int",      "iint",      "iiint",
                                                    "oint",   "bigcup",  "bigcap", "bigoplus", "bigotimes", "bigvee",
                                                    "bigwedge"};
    static const std::set<std::string_view> MATRICES = {"matrix", "pmatrix", "bmatrix", "Bmatrix",  "vmatrix",
                                                        "Vmatrix", "smallmatrix", "array", "aligned", "gathered",
                                                        "split",  "alignedat"};
    const auto merged = [](std::string_view name) -> std::string_view {
        if (name == "dfrac" || name == "tfrac" || name == "binom" || name == "frac")
            return "frac";
        if (name == "widehat" || name == "hat")
            return "hat";
        if (name == "widetilde" || name == "tilde")
            return "tilde";
        if (name == "overrightarrow" || name == "vec")
            return "vec";
        for (std::string_view same : {"bar", "overline", "underline", "dot", "ddot", "acute", "grave", "breve", "check",
                                      "overbrace", "underbrace"})
            if (name == same)
                return same;
        return {};
    };
    std::vector<std::string> out;
    for (std::size_t at = 0; at < s.size();) {
        if (s[at] != '\\') {
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < s.size() && is_letter(s[end]))
            ++end;
        if (end == at + 1) {
            at += 2;  // an escaped character
            continue;
        }
        const std::string_view name = s.substr(at + 1, end - at - 1);
        at = end;
        if (name == "sqrt") {
            out.push_back(skip_spaces(s, at) < s.size() && s[skip_spaces(s, at)] == '[' ? "root" : "sqrt");
        } else if (NARY.contains(name)) {
            out.push_back(std::string(name) + nary_limits(s, at));
        } else if (name == "begin") {
            std::size_t j = at;
            const std::string_view env = argument(s, j);
            if (env == "cases")
                out.push_back("cases");
            else if (MATRICES.contains(env))
                out.push_back("matrix");
        } else if (name == "left" && s.substr(skip_spaces(s, at)).starts_with("\\{")) {
            // a brace before a matrix: cases as pandoc writes them
            const std::size_t j = skip_spaces(s, skip_spaces(s, at) + 2);
            if (s.substr(j).starts_with("\\begin{matrix}")) {
                out.push_back("cases");
                at = j + std::string_view("\\begin{matrix}").size();
            }
        } else if (const std::string_view m = merged(name); !m.empty()) {
            out.push_back(std::string(m));
        }
    }
    return out;
}

// The TeX of each marked formula in pandoc's LaTeX output, without its math delimiters.
std::vector<std::string> math_after_markers(const std::string& latex, std::size_t count) {
    std::vector<std::string> out(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::string marker = "@@" + std::to_string(k) + "@@";
        const std::size_t start = latex.find(marker);
        if (start == std::string::npos)
            continue;
        const std::size_t end = latex.find("@@" + std::to_string(k + 1) + "@@", start);
        std::string segment = latex.substr(start + marker.size(), end == std::string::npos ? std::string::npos
                                                                                           : end - start - marker.size());
        const std::size_t open = segment.find_first_of("\\");
        if (open != std::string::npos && open + 1 < segment.size() && (segment[open + 1] == '[' || segment[open + 1] == '(')) {
            const std::size_t close = segment.rfind(segment[open + 1] == '[' ? "\\]" : "\\)");
            if (close != std::string::npos && close > open)
                out[k] = segment.substr(open + 2, close - open - 2);
        }
    }
    return out;
}

TEST(OmmlInWord, PandocReadsBackTheSameStructure) {
    const std::vector<Formula> formulas = corpus_formulas();
    Scratch scratch("pandoc");
    const fs::path docx = package(scratch.dir, "corpus", corpus_document(formulas));
    ASSERT_FALSE(docx.empty()) << "packaging failed";
    int status = 0;
    const std::string latex = run("pandoc -f docx -t latex --wrap=none " + quoted(docx) + " 2>/dev/null", status);
    ASSERT_EQ(status, 0) << "pandoc failed; is it installed?";
    const std::vector<std::string> tex = math_after_markers(latex, formulas.size());
    std::size_t compared = 0;
    for (std::size_t k = 0; k < formulas.size(); ++k) {
        const Formula& f = formulas[k];
        if (f.omml.empty())
            continue;
        EXPECT_FALSE(tex[k].empty()) << f.tex << ": pandoc read no formula";
        EXPECT_EQ(structure(tex[k]), structure(f.tex)) << f.tex << (f.display ? " (display)" : "") << "\npandoc: " << tex[k];
        compared += !tex[k].empty();
    }
    EXPECT_GT(compared, 0u);
    // The comparison sees what it is meant to.
    EXPECT_EQ(structure(R"(\sum_{i}^{n} \frac{1}{2} \sqrt[3]{x} \hat{a} \overline{b})"),
              (std::vector<std::string>{"sum_^", "frac", "root", "hat", "overline"}));
    EXPECT_EQ(structure(R"(\oint_{C}^{}F + \left\{ \begin{matrix} a \end{matrix} \right.)"),
              (std::vector<std::string>{"oint_", "cases"}));
}

// ---------------------------------------------------------------------------------------------
// LibreOffice

const char* const TWENTY[] = {
    R"tex(\frac{a+b}{c-d})tex",
    R"tex(\sqrt[3]{x})tex",
    R"tex(\sum_{i=1}^{n} i)tex",
    R"tex(\int_0^1 f(x)\,dx)tex",
    R"tex(x_i^2)tex",
    R"tex(e^{i\pi})tex",
    R"tex(\hat{x})tex",
    R"tex(\overline{x+y})tex",
    R"tex(\begin{pmatrix} 1 & 0 \\ 0 & 1 \end{pmatrix})tex",
    R"tex(\begin{cases} 1 & x > 0 \\ 0 & x \le 0 \end{cases})tex",
    R"tex(\alpha + \beta = \gamma)tex",
    R"tex(\lim_{n \to \infty} a_n)tex",
    R"tex(x = \frac{-b \pm \sqrt{b^2 - 4ac}}{2a})tex",
    R"tex(\prod_{k=1}^n k)tex",
    R"tex(\text{if } p)tex",
    R"tex(a \neq b)tex",
    R"tex(\int_{-\infty}^{\infty} e^{-x^2}\,dx)tex",
    R"tex(\vec{v} \cdot \vec{w})tex",
    R"tex(\binom{n}{k})tex",
    R"tex(\left( \frac{a}{b} \right)^2)tex",
};

// The characters a fragment shows: those of its runs and of its n-ary operators, without blanks.
std::set<char32_t> shown_characters(std::string_view omml) {
    std::set<char32_t> out;
    const auto add = [&](std::string_view text) {
        for (std::size_t at = 0; at < text.size();) {
            const utf8::Decoded d = utf8::decode(text, at);
            at += d.size;
            if (d.cp > U' ' && d.cp != 0x2003 && d.cp != 0x2009 && d.cp != 0x2005 && d.cp != 0x2002 && d.cp != 0x205F)
                out.insert(d.cp);
        }
    };
    for (std::size_t at = omml.find("<m:t xml:space=\"preserve\">"); at != std::string_view::npos;
         at = omml.find("<m:t xml:space=\"preserve\">", at + 1)) {
        const std::size_t start = at + std::string_view("<m:t xml:space=\"preserve\">").size();
        std::string text(omml.substr(start, omml.find("</m:t>", start) - start));
        for (auto [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
            for (std::size_t e; (e = text.find(entity)) != std::string::npos;)
                text.replace(e, std::string_view(entity).size(), c);
        add(text);
    }
    for (std::size_t at = omml.find("<m:nary><m:naryPr><m:chr m:val=\""); at != std::string_view::npos;
         at = omml.find("<m:nary><m:naryPr><m:chr m:val=\"", at + 1)) {
        const std::size_t start = at + std::string_view("<m:nary><m:naryPr><m:chr m:val=\"").size();
        add(omml.substr(start, omml.find('"', start) - start));
    }
    return out;
}

TEST(OmmlInWord, LibreOfficeDrawsTwentyFormulas) {
    Scratch scratch("soffice");
    // one formula a page, so that each page's text belongs to one formula
    std::string paragraphs;
    std::vector<std::string> fragments;
    for (const char* tex : TWENTY) {
        const std::optional<std::string> omml = omml::to_omml(tex, true);
        ASSERT_TRUE(omml) << tex;
        if (!fragments.empty())
            paragraphs += R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";
        paragraphs += "<w:p>" + *omml + "</w:p>\n";
        fragments.push_back(*omml);
    }
    const fs::path docx = package(scratch.dir, "twenty", document_xml(paragraphs));
    ASSERT_FALSE(docx.empty()) << "packaging failed";
    int status = 0;
    // a user installation of its own: no other instance is asked, nothing of the machine's is changed
    const std::string log = run("HOME=" + quoted(scratch.dir) + " soffice -env:UserInstallation=file://" +
                                    (scratch.dir / "profile").string() + " --headless --convert-to pdf --outdir " +
                                    quoted(scratch.dir / "pdf") + " " + quoted(docx) + " 2>&1",
                                status);
    const fs::path pdf = scratch.dir / "pdf" / "twenty.pdf";
    ASSERT_TRUE(status == 0 && fs::exists(pdf)) << "soffice failed; are libreoffice-writer-nogui and "
                                                   "libreoffice-math-nogui installed?\n"
                                                << log;
    const std::string text = run("pdftotext -enc UTF-8 " + quoted(pdf) + " - 2>&1", status);
    ASSERT_EQ(status, 0) << text;
    std::vector<std::string> pages;
    for (std::size_t at = 0, ff; at <= text.size(); at = ff + 1) {
        ff = text.find('\f', at);
        if (ff == std::string::npos)
            ff = text.size();
        pages.push_back(text.substr(at, ff - at));
    }
    ASSERT_GE(pages.size(), std::size(TWENTY)) << text;
    for (std::size_t k = 0; k < std::size(TWENTY); ++k) {
        std::set<char32_t> on_page;
        for (std::size_t at = 0; at < pages[k].size();) {
            const utf8::Decoded d = utf8::decode(pages[k], at);
            at += d.size;
            on_page.insert(d.cp);
        }
        for (char32_t c : shown_characters(fragments[k]))
            EXPECT_TRUE(on_page.contains(c)) << TWENTY[k] << ": U+" << std::hex << unsigned(c) << " missing from\n"
                                             << pages[k];
    }
}

}  // namespace
}  // namespace morv
