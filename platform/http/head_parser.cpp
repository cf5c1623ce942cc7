/*
 * Builds a ResponseHead from header lines, one call per line. A flag separates two states: outside
 * a response the next line must be a status line, inside one each line is a field until an empty
 * line closes the head. A status below 200 sends the parser back to the first state, and the next
 * status line then starts from a fresh head, so nothing from an interim response carries over.
 */
#include "platform/http/detail/head_parser.hpp"

#include <charconv>

namespace morv::http::detail {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool name_is(std::string_view name, std::string_view lower) {
    if (name.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// "HTTP/1.1 200 OK": the three digits after the first space.
std::optional<std::uint16_t> status_of(std::string_view line) {
    if (!line.starts_with("HTTP/"))
        return std::nullopt;
    const std::size_t space = line.find(' ');
    // Three characters must follow the space: in "HTTP/1.1 200" it sits at 8, and the 12
    // characters are just enough.
    if (space == std::string_view::npos || line.size() < space + 4)
        return std::nullopt;
    const std::string_view digits = line.substr(space + 1, 3);
    std::uint16_t status = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
    // Parsing stops at the first non-digit, so "2x0" reads as 2 and fails on the end pointer,
    // while "099" is read whole and fails the lower bound.
    if (error != std::errc() || end != digits.data() + digits.size() || status < 100)
        return std::nullopt;
    return status;
}

}  // namespace

HeadParser::Step HeadParser::feed(std::string_view line) {
    if (complete_)
        return Step::Complete;
    // The count is never reset, so interim responses and the final one share one budget; a total
    // of exactly MAX_HEADER_BYTES still passes.
    bytes_ += line.size();
    if (bytes_ > MAX_HEADER_BYTES)
        return Step::Invalid;
    const std::string_view text = trim(line);
    if (!in_response_) {
        const auto status = status_of(text);
        if (!status)
            return Step::Invalid;
        head_ = ResponseHead{};
        head_.status = *status;
        in_response_ = true;
        return Step::More;
    }
    if (text.empty()) {
        in_response_ = false;
        if (head_.status < 200)
            return Step::More;  // an interim response; the final one follows
        complete_ = true;
        return Step::Complete;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return Step::More;
    // The name is compared untrimmed, so a space before the colon keeps a field from matching.
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim(line.substr(colon + 1));
    if (name_is(name, "location")) {
        if (!head_.location)
            head_.location = std::string(value);
    } else if (name_is(name, "content-length")) {
        head_.content_lengths.emplace_back(value);
    }
    return Step::More;
}

}  // namespace morv::http::detail
