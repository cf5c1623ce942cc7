// libFuzzer target: any bytes fed as header lines (split after each line feed) read without a
// crash; a complete head has a final status from 200 to 999, and every value it keeps (raw, so
// a carriage return inside stays for the caller's checks) holds no line feed and has no white
// space or carriage return at either end.
#include "platform/http/detail/head_parser.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

void check_value(std::string_view value) {
    require(value.find('\n') == std::string_view::npos, "a value keeps a line feed");
    if (!value.empty()) {
        require(value.front() != ' ' && value.front() != '\t', "a value keeps leading white space");
        require(value.back() != ' ' && value.back() != '\t' && value.back() != '\r', "a value keeps trailing white space");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    morv::http::detail::HeadParser parser;
    using Step = morv::http::detail::HeadParser::Step;
    Step step = Step::More;
    while (!rest.empty() && step != Step::Invalid) {
        const std::size_t end = rest.find('\n');
        const std::size_t take = end == std::string_view::npos ? rest.size() : end + 1;
        step = parser.feed(rest.substr(0, take));
        rest.remove_prefix(take);
    }
    if (step == Step::Complete) {
        const auto& head = parser.head();
        require(head.status >= 200 && head.status <= 999, "a final status outside 200 to 999");
        if (head.location)
            check_value(*head.location);
        for (const auto& value : head.content_lengths)
            check_value(value);
    }
    return 0;
}
