// The panel layout against a browser: panel-shaped trees (the slash menu, the command palette,
// the find bar and a few mixed ones) are laid out by our engine and, written as HTML with the
// same flex styles, by headless Chromium; every node's box, relative to the panel and rounded
// to whole pixels, must be the same. All cases share one page, so the browser starts once.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/ui/panels/panel_layout.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/image/testing/fixtures.hpp"

namespace morv::ui {
namespace {

constexpr std::string_view CHROMIUM = "/usr/bin/chromium";
constexpr int CASE_PITCH = 2000;  // vertical distance between the cases on the page

// A node of a panel tree: a container when `container` is set, else a fixed leaf.
struct Node {
    std::optional<PanelContainer> container;
    float width = 0, height = 0;
    std::vector<Node> children;
};

Node leaf(float width, float height) { return {std::nullopt, width, height, {}}; }
Node box(PanelContainer spec, std::vector<Node> children) { return {spec, 0, 0, std::move(children)}; }
PanelContainer row(std::optional<float> width, float gap, flex::Padding padding, bool distribution = false) {
    return {width, gap, padding, 0, distribution};
}
PanelContainer column(std::optional<float> width, float gap, flex::Padding padding, bool distribution = true) {
    return {width, gap, padding, 1, distribution};
}
std::vector<Node> repeat(int n, float width, float height) { return std::vector<Node>(std::size_t(n), leaf(width, height)); }

struct Case {
    std::string name;
    Node root;
    PanelAvailable available;
};

// The slash menu of a window `window_width` wide: header (glyph, "/", query, "Esc" badge), rows
// or the empty message, footer.
Case slash_menu(float window_width, int rows) {
    const float pw = std::min(window_width - 16, 248.0f);
    const float slash = 6.25f, esc = 19.75f + 10;
    const float query = pw - 11 - 11 - 16 - slash - esc - 3 * 6;
    Node header = box(row(std::nullopt, 6, {11, 11, 9, 9}), {leaf(16, 16), leaf(slash, 23), leaf(query, 23), leaf(esc, 18)});
    Node list = box(column(std::nullopt, 0, {5, 5, 5, 5}), rows > 0 ? repeat(rows, pw - 10, 30) : repeat(1, pw - 10, 36));
    return {fmt::format("slash menu {} wide, {} rows", window_width, rows),
            box(column(pw, 0, {}), {header, list, leaf(pw, 28)}), {pw, std::nullopt}};
}

// The command palette: header (icon, query, "Esc" chip), rows of 34 in a column with 5-point
// spacing and padding (or one of 42), footer of 30.
Case palette(float window_width, int rows) {
    const float p = std::clamp(window_width - 24, 176.0f, 480.0f);
    const float chip = 20.5f + 10;
    Node header = box(row(std::nullopt, 8, {12, 12, 10, 10}), {leaf(16, 16), leaf(p - 24 - 16 - chip - 16, 22), leaf(chip, 19)});
    Node list = box(column(std::nullopt, 5, {5, 5, 5, 5}), rows > 0 ? repeat(rows, p - 10, 34) : repeat(1, p - 10, 42));
    return {fmt::format("palette {} wide, {} rows", window_width, rows),
            box(column(p, 0, {}), {header, list, leaf(p, 30)}), {window_width, std::nullopt}};
}

// The find bar at a right edge: magnifier, query (the rest of the width, at least 60), count,
// four buttons, in one row laid out with max-content space; a narrow bar overflows.
Case find_bar(float right, float count_label) {
    const float width = std::clamp(right - 38, 180.0f, 340.0f);
    const float count = count_label + 6;
    const float buttons[4] = {std::max(14.5f + 12, 28.0f), 28, 28, 28};
    const float rest = width - 9 - 4 - 16 - count - (buttons[0] + 3 * 28) - 6 * 3;
    std::vector<Node> items = {leaf(16, 16), leaf(std::max(rest, 60.0f), 28), leaf(count, 28)};
    for (float b : buttons)
        items.push_back(leaf(b, 28));
    return {fmt::format("find bar at {} with a count of {}", right, count_label),
            box(row(width, 3, {9, 4, 4, 4}), items), {}};
}

std::vector<Case> cases() {
    std::vector<Case> out = {
        slash_menu(1200, 7), slash_menu(200, 0), slash_menu(1200, 19), slash_menu(20, 2),
        palette(900, 10), palette(150, 0), palette(333, 3),
        find_bar(1000, 41.5f), find_bar(300, 0), find_bar(150, 52.25f),
    };
    // Rows stretch their containers across, columns spread over a stretched height.
    out.push_back({"stretched row of columns",
                   box(row(std::nullopt, 4, {2, 3, 4, 5}),
                       {leaf(10, 60), box(column(std::nullopt, 0, {1, 1, 1, 1}, false), repeat(3, 12, 8)),
                        box(column(std::nullopt, 2, {}, true), repeat(2, 7, 9)),
                        box(row(std::nullopt, 0, {}, true), {leaf(5, 5)})}),
                   {}});
    // Automatic roots take the definite width or their max-content width; height is content.
    out.push_back({"automatic root in a definite width",
                   box(column(std::nullopt, 3, {6, 6, 6, 6}),
                       {box(row(std::nullopt, 5, {2, 2, 2, 2}), {leaf(30, 12), leaf(40, 14)}), leaf(50, 10),
                        box(row(90.0f, 0, {}), {leaf(20, 20), leaf(20, 10)})}),
                   {300.0f, 500.0f}});
    out.push_back({"automatic root at max-content",
                   box(column(std::nullopt, 3, {6, 6, 6, 6}),
                       {box(row(std::nullopt, 5, {2, 2, 2, 2}), {leaf(30, 12), leaf(40, 14)}), leaf(50, 10)}),
                   {}});
    // Quarter points everywhere: the edges round in panel coordinates.
    out.push_back({"fractional sizes round on whole pixels",
                   box(column(200.25f, 0.5f, {0.75f, 0.25f, 1.25f, 0.5f}),
                       {box(row(std::nullopt, 1.5f, {0.25f, 0.25f, 0.75f, 0.75f}),
                            {leaf(10.25f, 8.75f), leaf(11.75f, 9.25f), leaf(0.25f, 3.5f)}),
                        box(column(std::nullopt, 0.75f, {}, true), repeat(5, 20.25f, 7.25f)), leaf(33.75f, 0.25f)}),
                   {}});
    return out;
}

// ---- our engine ----

struct Boxes {
    std::vector<std::array<int, 4>> rects;  // pre-order: left, top, width, height
};

flex::NodeId add(flex::Tree& tree, const Node& n, std::vector<flex::NodeId>& order) {
    const std::size_t slot = order.size();
    order.push_back(0);
    if (!n.container)
        return order[slot] = panel_leaf_node(tree, n.width, n.height);
    std::vector<flex::NodeId> kids;
    for (const Node& c : n.children)
        kids.push_back(add(tree, c, order));
    return order[slot] = panel_container_node(tree, *n.container, kids);
}

void read_back(const flex::Tree& tree, const Node& n, const std::vector<flex::NodeId>& order, std::size_t& at,
               float x, float y, Boxes& out) {
    const flex::Box b = panel_node_layout(tree, order[at++]);
    const float left = x + b.x, top = y + b.y;
    out.rects.push_back({int(left), int(top), int(b.width), int(b.height)});
    for (const Node& c : n.children)
        read_back(tree, c, order, at, left, top, out);
}

Boxes ours(const Case& c) {
    flex::Tree tree;
    std::vector<flex::NodeId> order;
    const flex::NodeId root = add(tree, c.root, order);
    compute_panel_layout(tree, root, c.available);
    Boxes out;
    std::size_t at = 0;
    read_back(tree, c.root, order, at, 0, 0, out);
    out.rects[0][0] = out.rects[0][1] = 0;
    return out;
}

// ---- the browser ----

std::string px(float v) { return fmt::format("{}px", v); }

void html_node(const Node& n, std::size_t case_index, std::size_t& counter, std::string& out) {
    const std::size_t id = counter++;
    std::string style = "flex:none;";
    if (!n.container) {
        style += fmt::format("width:{};height:{};", px(n.width), px(n.height));
    } else {
        const PanelContainer& s = *n.container;
        style += fmt::format("display:flex;flex-direction:{};gap:{};padding:{} {} {} {};justify-content:{};",
                             s.direction == 1 ? "column" : "row", px(s.gap), px(s.padding.top), px(s.padding.right),
                             px(s.padding.bottom), px(s.padding.left),
                             s.distribution ? "flex-start" : "space-between");
        if (s.width)
            style += fmt::format("width:{};", px(*s.width));
    }
    out += fmt::format("<div data-case=\"{}\" data-node=\"{}\" style=\"{}\">", case_index, id, style);
    for (const Node& c : n.children)
        html_node(c, case_index, counter, out);
    out += "</div>";
}

std::string page(const std::vector<Case>& all) {
    std::string out =
        "<!doctype html><html><head><style>*{margin:0;padding:0;border:0;box-sizing:border-box}"
        "body{margin:0}</style></head><body>";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const PanelAvailable& a = all[i].available;
        out += fmt::format("<div id=\"case{}\" style=\"position:absolute;left:0;top:{}px;width:{};{}\">", i,
                           i * CASE_PITCH, a.width ? px(*a.width) : "max-content",
                           a.height ? "height:" + px(*a.height) + ";" : "");
        std::size_t counter = 0;
        html_node(all[i].root, i, counter, out);
        out += "</div>";
    }
    out +=
        "<pre id=\"boxes\"></pre><script>"
        "const lines = [];"
        "for (const e of document.querySelectorAll('[data-node]')) {"
        "  const o = document.getElementById('case' + e.dataset.case).getBoundingClientRect();"
        "  const r = e.getBoundingClientRect();"
        "  lines.push([e.dataset.case, e.dataset.node, r.left - o.left, r.top - o.top, r.width, r.height].join(' '));"
        "}"
        "document.getElementById('boxes').textContent = lines.join('\\n');"
        "</script></body></html>";
    return out;
}

float to_float(const std::string& s) {
    float v = NAN;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// The browser's boxes per case, rounded by their edges as our engine rounds them.
std::optional<std::vector<Boxes>> chromium_boxes(const std::vector<Case>& all) {
    fs::ScratchFolder folder;
    fs::write_bytes(folder / "panels.html", page(all));
    const std::string command =
        fmt::format("HOME={0} timeout 120 {1} --headless --no-sandbox --disable-gpu --no-first-run "
                    "--user-data-dir={2} --dump-dom file://{3} 2>{4}",
                    image::testing::quoted(folder.path()), CHROMIUM, image::testing::quoted(folder / "profile"),
                    image::testing::quoted(folder / "panels.html"), image::testing::quoted(folder / "stderr"));
    auto dom = image::testing::run(command);
    if (!dom) {
        ADD_FAILURE() << CHROMIUM << " failed (scripts/install-deps installs chromium):\n"
                      << fs::read_bytes(folder / "stderr");
        return std::nullopt;
    }
    const std::string open = "<pre id=\"boxes\">";
    const auto begin = dom->find(open), end = dom->find("</pre>");
    if (begin == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no boxes in the page Chromium dumped";
        return std::nullopt;
    }
    std::vector<Boxes> out(all.size());
    std::istringstream lines(dom->substr(begin + open.size(), end - begin - open.size()));
    std::string c, n, x, y, w, h;
    while (lines >> c >> n >> x >> y >> w >> h) {
        const float left = to_float(x), top = to_float(y);
        const float rl = std::round(left), rt = std::round(top);
        out.at(std::stoul(c)).rects.push_back(
            {int(rl), int(rt), int(std::round(left + to_float(w)) - rl), int(std::round(top + to_float(h)) - rt)});
    }
    return out;
}

std::string describe(const std::array<int, 4>& r) { return fmt::format("({}, {}, {} × {})", r[0], r[1], r[2], r[3]); }

TEST(FlexOracle, PanelTreesMatchChromiumsBoxes) {
    const std::vector<Case> all = cases();
    const auto theirs = chromium_boxes(all);
    ASSERT_TRUE(theirs);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Boxes mine = ours(all[i]);
        const Boxes& ref = (*theirs)[i];
        ASSERT_EQ(mine.rects.size(), ref.rects.size()) << all[i].name;
        for (std::size_t k = 0; k < mine.rects.size(); ++k)
            EXPECT_EQ(mine.rects[k], ref.rects[k]) << all[i].name << ", node " << k << ": ours "
                                                   << describe(mine.rects[k]) << ", Chromium's "
                                                   << describe(ref.rects[k]);
    }
}

}  // namespace
}  // namespace morv::ui
