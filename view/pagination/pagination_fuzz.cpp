// Units built from raw bytes (every float bit pattern, NaN and infinities included) on a page of
// any height: the one-shot run must keep every rule of a run, and an incremental run whose
// request budgets also come from the bytes must give the same pages.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "view/pagination/pagination.hpp"
#include "view/pagination/pagination_invariants.hpp"

namespace {

using namespace morv::pagination;

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    float number() {
        // One byte in four picks a raw bit pattern; the rest small lengths that pages can hold.
        if (byte() % 4 == 0) {
            std::uint32_t bits = 0;
            for (int i = 0; i < 4; ++i)
                bits = bits << 8 | byte();
            float v;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        return static_cast<float>(byte()) * 0.75f - 8;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void fail(const std::string& what) {
    std::fprintf(stderr, "pagination: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    PageSetup setup;
    setup.paper = in.byte() % 2 ? PaperSize::Letter : PaperSize::A4;
    setup.margin_top = in.number() * 4;
    setup.margin_bottom = in.number() * 4;

    std::vector<BreakUnit> units;
    while (!in.empty() && units.size() < 2000) {
        const std::uint8_t head = in.byte();
        const auto kind = static_cast<UnitKind>(head % 4);
        std::vector<Breakpoint> breakpoints;
        for (int i = (head >> 2) % 8; i > 0; --i)
            breakpoints.push_back({in.number(), (in.byte() & 1) != 0});
        const float header = in.number();
        const float height = in.number();
        const float lead = in.number();
        const float tail = in.number();
        // A run of identical headings tests the keep-with-next scan's limit.
        const int copies = kind == UnitKind::Heading && head >= 0xF0 ? 300 : 1;
        for (int c = 0; c < copies; ++c)
            units.push_back(BreakUnit(kind, breakpoints, header, height, lead, tail));
    }

    const std::vector<Page> once = paginate_all(setup, units);
    if (const std::string broken = testing::violation(setup, units, once); !broken.empty())
        fail(broken);

    std::uint32_t state = size == 0 ? 1 : data[0];
    const std::vector<Page> stepwise = testing::paginate_interrupted(
        setup, units,
        [&] {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % 4;
        },
        50'000'000);
    if (stepwise != once)
        fail("an interrupted run gave other pages");
    return 0;
}
