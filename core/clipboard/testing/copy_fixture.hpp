// The one small document the copy tests select from: every block kind, marks, links (one that
// safe_href refuses), footnotes (one note referring to another, a container whose notes refer to
// each other), math and a table. Blocks are named by position:
//    0 Heading        1 Paragraph     2 Paragraph (marks, links, math, a note, a hard break)
//    3 Callout        4 BlockQuote    5 BulletList    6 OrderedList (start 5)    7 TaskList
//    8 CodeBlock      9 ThematicBreak 10 Image        11 Table (header and three rows)
//   12 MathBlock     13 FencedEmbed   14 FootnoteDefinition a   15 FootnoteDefinition b
//   16 FootnoteContainer (notes c, d)   17 Paragraph (refused link and image, notes a and c)
#pragma once

#include <string>
#include <string_view>

#include "base/check.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/model/document.hpp"
#include "core/selection/selection.hpp"

namespace morv::clipboard::testing {

inline constexpr std::string_view COPY_FIXTURE = R"md(# Copy *fixture*

First paragraph.

Plain **bold *both*** and [a link](https://example.com/a?b=1&c=2) with `code`, ~~gone~~, ***[all](https://e.example/x)***, $x^2$ and a note[^a].
Soft break.  
Hard break <here> & "there".

> [!WARNING]
> Mind the step.

> A quote[^b]
>
> in two paragraphs

- one
  - nested [^b]
- two

5. five
   1. inner
6. six
7. seven

- [ ] open
- [x] done

```rust extra words
fn main() {}
let x = 1;
```

---

![Alt text](img/pic.png "Title")

| Left | Center | Right |
|:-----|:------:|------:|
| a1 | **b1** | c1 |
| a2 | b2 [^a] | c2 |
| a3 | b3 | c3 |

$$
e = mc^2
$$

```chart bar
a,1
```

[^a]: Note A refers to [^b].

[^b]: Note B with *italics*.

    ## Note heading

    ```python
    def f():
        pass
    ```

- item with a note[^c]

  [^c]: Inside a list item, see [^d].

  [^d]: Also inside.

[evil](javascript:alert(1)) and ![bad](data:image/png;base64,xx), twice [^a] and [^c].
)md";

inline const Document& copy_fixture() {
    static const Document document = parse_markdown(COPY_FIXTURE);
    return document;
}

inline TextPoint point_at(const Document& doc, std::size_t position, SubTarget sub, std::size_t offset) {
    return TextPoint{doc.blocks().at(position).id, sub, offset, Affinity::Downstream};
}

// The offset of `needle` in field `sub` of the block at `position`, or just past it with `after`.
inline std::size_t offset_of(const Document& doc, std::size_t position, const SubTarget& sub, std::string_view needle,
                             bool after = false) {
    std::optional<FieldRef> field = doc.blocks().at(position).kind.field(sub);
    std::string text = field ? field->text() : std::string();
    std::size_t at = text.find(needle);
    check(at != std::string::npos, "test selection names text the fixture does not hold");
    return after ? at + needle.size() : at;
}

inline std::size_t field_end(const Document& doc, std::size_t position, const SubTarget& sub) {
    std::optional<FieldRef> field = doc.blocks().at(position).kind.field(sub);
    return field ? field->length() : 0;
}

inline Selection selection_of(TextPoint anchor, TextPoint focus) {
    return Selection{anchor, focus, std::nullopt, std::nullopt};
}

// What the editor's Select All selects, starting from the document start.
inline Selection select_all(const Document& doc) {
    EditorEngine engine(doc);
    engine.dispatch(EditCommand::SelectAll{});
    return engine.selection();
}

}  // namespace morv::clipboard::testing
