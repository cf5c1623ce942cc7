// The basic URL parser of the URL Standard, for the special scheme "https". The state machine
// follows the Standard's states and pointer moves one for one; it walks bytes, which is the
// same as walking code points because every byte the states look at is ASCII and UTF-8 never
// uses ASCII bytes inside a multi-byte sequence.
#include "platform/net/net.hpp"

#include "base/utf8.hpp"
#include "platform/net/detail/host.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace morv::net {

namespace {

constexpr std::uint16_t DEFAULT_PORT = 443;
constexpr int END = -1;  // the Standard's EOF code point

enum class State : std::uint8_t {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    PathStart,
    Path,
    Query,
    Fragment,
};

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char ascii_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }
bool is_slash(int c) { return c == '/' || c == '\\'; }  // a backslash is a slash in special URLs
bool ends_authority(int c) { return c == END || c == '/' || c == '\\' || c == '?' || c == '#'; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
           equals_ignoring_case(s, "%2e%2e");
}

// Ill-formed UTF-8 repaired, surrounding C0 controls and spaces trimmed, tabs and line breaks
// removed.
std::string prepare(std::string_view raw) {
    std::size_t begin = 0, end = raw.size();
    while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20)
        --end;
    const std::string repaired = utf8::repair(raw.substr(begin, end - begin));
    std::string out;
    out.reserve(repaired.size());
    for (char c : repaired)
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    return out;
}

}  // namespace

std::optional<std::string_view> Url::query() const {
    if (!query_)
        return std::nullopt;
    return std::string_view(*query_);
}

std::optional<std::string_view> Url::fragment() const {
    if (!fragment_)
        return std::nullopt;
    return std::string_view(*fragment_);
}

Url Url::without_fragment() const {
    Url u = *this;
    u.fragment_.reset();
    u.serialise();
    return u;
}

void Url::serialise() {
    std::string out = "https://";
    if (!username_.empty() || !password_.empty()) {
        out += username_;
        if (!password_.empty()) {
            out += ':';
            out += password_;
        }
        out += '@';
    }
    out += host_.text;
    if (port_) {
        char digits[8];
        const auto r = std::to_chars(digits, digits + sizeof digits, *port_);
        out += ':';
        out.append(digits, r.ptr);
    }
    for (const std::string& segment : path_) {
        out += '/';
        out += segment;
    }
    if (query_) {
        out += '?';
        out += *query_;
    }
    if (fragment_) {
        out += '#';
        out += *fragment_;
    }
    href_ = std::move(out);
}

namespace detail {

class UrlParser {
public:
    static Result<Url> parse(std::string_view raw, const Url* base);

private:
    UrlParser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}
    Result<void> run();
    int at(std::ptrdiff_t i) const {
        return i >= 0 && static_cast<std::size_t>(i) < input_.size() ? static_cast<unsigned char>(input_[i]) : END;
    }
    // One step of the state machine on the code point `c` at `p_`.
    Result<void> step(int c);
    Result<void> step_authority(int c);
    Result<void> step_host(int c);
    Result<void> step_port(int c);
    void step_path(int c);
    void copy_authority_from_base();
    void shorten_path() {
        if (!url_.path_.empty())
            url_.path_.pop_back();
    }

    std::string input_;
    const Url* base_;
    Url url_;
    State state_ = State::SchemeStart;
    std::ptrdiff_t p_ = 0;
    std::string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    // The port is read as it comes, saturating, so a megabyte of digits needs no buffer.
    std::uint32_t port_value_ = 0;
    bool port_digits_ = false;
};

Result<Url> UrlParser::parse(std::string_view raw, const Url* base) {
    UrlParser parser(prepare(raw), base);
    if (auto r = parser.run(); !r)
        return std::unexpected(r.error());
    parser.url_.serialise();
    return std::move(parser.url_);
}

Result<void> UrlParser::run() {
    const auto end = static_cast<std::ptrdiff_t>(input_.size());
    for (p_ = 0;; ++p_) {
        if (auto r = step(at(p_)); !r)
            return r;
        if (p_ >= end)
            return {};
    }
}

void UrlParser::copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
}

Result<void> UrlParser::step(int c) {
    switch (state_) {
    case State::SchemeStart:
        if (is_alpha(c)) {
            buffer_ += ascii_lower(c);
            state_ = State::Scheme;
        } else {
            state_ = State::NoScheme;
            --p_;
        }
        return {};
    case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
            buffer_ += ascii_lower(c);
        } else if (c == ':') {
            if (buffer_ != "https")
                return fail("not an https URL");
            buffer_.clear();
            state_ = base_ ? State::SpecialRelativeOrAuthority : State::SpecialAuthoritySlashes;
        } else {
            buffer_.clear();
            state_ = State::NoScheme;
            p_ = -1;  // start over from the first code point
        }
        return {};
    case State::NoScheme:
        if (!base_)
            return fail("relative URL without a base");
        state_ = State::Relative;
        --p_;
        return {};
    case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p_ + 1) == '/') {
            state_ = State::SpecialAuthorityIgnoreSlashes;
            ++p_;
        } else {
            state_ = State::Relative;
            --p_;
        }
        return {};
    case State::Relative:
        if (is_slash(c)) {
            state_ = State::RelativeSlash;
        } else {
            copy_authority_from_base();
            url_.path_ = base_->path_;
            url_.query_ = base_->query_;
            if (c == '?') {
                url_.query_.emplace();
                state_ = State::Query;
            } else if (c == '#') {
                url_.fragment_.emplace();
                state_ = State::Fragment;
            } else if (c != END) {
                url_.query_.reset();
                shorten_path();
                state_ = State::Path;
                --p_;
            }
        }
        return {};
    case State::RelativeSlash:
        if (is_slash(c)) {
            state_ = State::SpecialAuthorityIgnoreSlashes;
        } else {
            copy_authority_from_base();
            state_ = State::Path;
            --p_;
        }
        return {};
    case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p_ + 1) == '/')
            ++p_;
        else
            --p_;
        return {};
    case State::SpecialAuthorityIgnoreSlashes:
        if (!is_slash(c)) {
            state_ = State::Authority;
            --p_;
        }
        return {};
    case State::Authority:
        return step_authority(c);
    case State::Host:
        return step_host(c);
    case State::Port:
        return step_port(c);
    case State::PathStart:
        state_ = State::Path;
        if (!is_slash(c))
            --p_;
        return {};
    case State::Path:
        step_path(c);
        return {};
    case State::Query:
        if (c == '#') {
            url_.fragment_.emplace();
            state_ = State::Fragment;
        } else if (c != END) {
            const char ch = static_cast<char>(c);
            percent_encode_append(*url_.query_, std::string_view(&ch, 1), EncodeSet::SpecialQuery);
        }
        return {};
    case State::Fragment:
        if (c != END) {
            const char ch = static_cast<char>(c);
            percent_encode_append(*url_.fragment_, std::string_view(&ch, 1), EncodeSet::Fragment);
        }
        return {};
    }
    return {};
}

Result<void> UrlParser::step_authority(int c) {
    if (c == '@') {
        if (at_sign_seen_)
            buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        for (char ch : buffer_) {
            if (ch == ':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
            }
            percent_encode_append(password_token_seen_ ? url_.password_ : url_.username_, std::string_view(&ch, 1),
                                  EncodeSet::Userinfo);
        }
        buffer_.clear();
    } else if (ends_authority(c)) {
        if (at_sign_seen_ && buffer_.empty())
            return fail("credentials without a host");
        // Read the text since the last "@" again, as the host.
        p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
    } else {
        buffer_ += static_cast<char>(c);
    }
    return {};
}

Result<void> UrlParser::step_host(int c) {
    const bool ends = ends_authority(c);
    if ((c == ':' && !inside_brackets_) || ends) {
        if (buffer_.empty())
            return fail("empty host");
        auto host = parse_host(buffer_);
        if (!host)
            return std::unexpected(host.error());
        url_.host_ = std::move(*host);
        buffer_.clear();
        if (ends) {
            state_ = State::PathStart;
            --p_;
        } else {
            state_ = State::Port;
        }
        return {};
    }
    if (c == '[')
        inside_brackets_ = true;
    else if (c == ']')
        inside_brackets_ = false;
    buffer_ += static_cast<char>(c);
    return {};
}

Result<void> UrlParser::step_port(int c) {
    if (is_digit(c)) {
        port_digits_ = true;
        port_value_ = std::min<std::uint32_t>(port_value_ * 10 + static_cast<std::uint32_t>(c - '0'), 65536);
        return {};
    }
    if (!ends_authority(c))
        return fail("invalid port");
    if (port_digits_) {
        if (port_value_ > 65535)
            return fail("port out of range");
        if (port_value_ == DEFAULT_PORT)
            url_.port_.reset();
        else
            url_.port_ = static_cast<std::uint16_t>(port_value_);
    }
    state_ = State::PathStart;
    --p_;
    return {};
}

void UrlParser::step_path(int c) {
    if (!ends_authority(c)) {
        const char ch = static_cast<char>(c);
        percent_encode_append(buffer_, std::string_view(&ch, 1), EncodeSet::Path);
        return;
    }
    if (is_double_dot(buffer_)) {
        shorten_path();
        if (!is_slash(c))
            url_.path_.emplace_back();
    } else if (is_single_dot(buffer_)) {
        if (!is_slash(c))
            url_.path_.emplace_back();
    } else {
        url_.path_.push_back(std::move(buffer_));
    }
    buffer_.clear();
    if (c == '?') {
        url_.query_.emplace();
        state_ = State::Query;
    } else if (c == '#') {
        url_.fragment_.emplace();
        state_ = State::Fragment;
    }
}

}  // namespace detail

Result<Url> parse_url(std::string_view input) { return detail::UrlParser::parse(input, nullptr); }

Result<Url> parse_url(std::string_view input, const Url& base) { return detail::UrlParser::parse(input, &base); }

}  // namespace morv::net
