// Indirect objects, the cross-reference table and the trailer.
#include "platform/pdf/detail/objects.hpp"

#include <fmt/format.h>

#include "base/check.hpp"
#include "platform/pdf/detail/syntax.hpp"

namespace morv::pdf::detail {

ObjectWriter::ObjectWriter() {
    // The comment's bytes above 127 tell transfer tools that the file is binary.
    out_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    // Slot 0 stands for the head of the free list, which the format puts at object 0. Marking it
    // written satisfies finish and makes object and stream refuse the number.
    offsets_.push_back(0);
    written_.push_back(true);
}

std::uint32_t ObjectWriter::reserve() {
    offsets_.push_back(0);
    written_.push_back(false);
    return std::uint32_t(offsets_.size() - 1);
}

void ObjectWriter::object(std::uint32_t number, std::string_view body) {
    check(number < offsets_.size() && !written_[number], "each reserved PDF object is written once");
    written_[number] = true;
    // Offsets count from the start of the file, so this is taken before the object's first byte is
    // appended.
    offsets_[number] = out_.size();
    fmt::format_to(std::back_inserter(out_), "{} 0 obj\n", number);
    out_ += body;
    out_ += "\nendobj\n";
}

void ObjectWriter::stream(std::uint32_t number, std::string_view entries, std::string_view filter,
                          std::string_view data) {
    check(number < offsets_.size() && !written_[number], "each reserved PDF object is written once");
    written_[number] = true;
    offsets_[number] = out_.size();
    std::string hex;
    std::string filters = filter.empty() ? std::string() : fmt::format("/Filter/{}", filter);
    // Readers search for this marker to find the end of the file, so data that contains it is
    // rewritten in hex. ASCIIHexDecode is listed first because filters are undone in the order
    // given. `data` then views `hex`, which is why that string is declared outside this block, and
    // Length counts the hex digits.
    if (data.find("%%EOF") != std::string_view::npos) {
        put_hex_string(hex, data);
        hex = hex.substr(1);  // ASCIIHexDecode ends at the '>'
        data = hex;
        filters = filter.empty() ? "/Filter/ASCIIHexDecode" : fmt::format("/Filter[/ASCIIHexDecode/{}]", filter);
    }
    fmt::format_to(std::back_inserter(out_), "{} 0 obj\n<<{}{}/Length {}>>\nstream\n", number, entries, filters,
                   data.size());
    out_ += data;
    out_ += "\nendstream\nendobj\n";
}

void ObjectWriter::flate_stream(std::uint32_t number, std::string_view entries, std::string_view data) {
    stream(number, entries, "FlateDecode", deflate(data));
}

// May be called once, on an rvalue, as it moves the buffer out. A number that was reserved but not
// written fails the check.
std::string ObjectWriter::finish(std::uint32_t root, std::uint32_t info) && {
    for (std::size_t i = 0; i < written_.size(); ++i)
        check(written_[i], "every reserved PDF object is written");
    std::size_t xref = out_.size();
    fmt::format_to(std::back_inserter(out_), "xref\n0 {}\n0000000000 65535 f\r\n", offsets_.size());
    // An entry must be exactly 20 bytes, line end included, since readers find it by
    // multiplication. Offset 15 is written as 0000000015.
    for (std::size_t i = 1; i < offsets_.size(); ++i)
        fmt::format_to(std::back_inserter(out_), "{:010} 00000 n\r\n", offsets_[i]);
    fmt::format_to(std::back_inserter(out_), "trailer\n<</Size {}/Root {}/Info {}>>\nstartxref\n{}\n%%EOF\n",
                   offsets_.size(), ref(root), ref(info), xref);
    return std::move(out_);
}

std::string ref(std::uint32_t number) { return fmt::format("{} 0 R", number); }

}  // namespace morv::pdf::detail
