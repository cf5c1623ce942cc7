#include "view/pagination/pagination.hpp"

#include "base/check.hpp"

namespace morv::pagination {
namespace {

// A finished list: every unit is ready.
class ListSource final : public UnitSource {
public:
    explicit ListSource(std::span<const BreakUnit> units) : units_(units) {}

    UnitReply unit(std::uint64_t index) override {
        return index < units_.size() ? UnitReply::ready(units_[index]) : UnitReply::none();
    }

private:
    std::span<const BreakUnit> units_;
};

}  // namespace

std::vector<Page> paginate_all(const PageSetup& setup, std::span<const BreakUnit> units) {
    ListSource source(units);
    std::vector<Page> pages;
    UnitPosition start;
    for (;;) {
        PageWork work(start, setup);
        std::optional<Page> page = work.advance(source);
        check(page.has_value(), "a list of units never makes a page wait");
        // The page breaker's promise that a run ends: each page moves on.
        check(!page->more || page->next > page->start, "every page moves past its start");
        const bool more = page->more;
        start = page->next;
        pages.push_back(std::move(*page));
        if (!more)
            return pages;
    }
}

}  // namespace morv::pagination
