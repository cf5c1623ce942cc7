// libFuzzer target: any sequence of pasted and typed bytes, keys, undo, redo, cuts, caret
// placements and wheel steps on a one-line field and a text area keeps both texts valid UTF-8
// without the control characters they refuse, caret and anchor on character boundaries within
// the text, the histories within their limits, and every change undone and redone exactly.
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "app/ui/fields/input_field.hpp"
#include "app/ui/fields/text_area.hpp"
#include "base/utf8.hpp"
#include "testing/fuzz/fuzz_input.hpp"

namespace {

using namespace morv;
using namespace morv::ui;

// Turns the fuzzer's bytes into at most 200 operations on one InputField and one TextArea that
// live as long as the input. Each step copies both states, runs one operation and, where an
// insertion or key made an undo step of its own, takes it through undo and redo. Text, offsets and
// history sizes of both editors are checked after the step, whichever one it touched. Run gathers
// the operation numbers, and a broken property is reported with them and the input.
struct Run {
    std::string_view input;
    std::string trace;

    void require(bool ok, std::string_view property) const {
        if (!ok)
            fuzz::broken(property, input, trace);
    }
};

// Refuses the characters below U+0020 and U+007F to U+009F; U+00A0, the no-break space, is let
// through.
bool refused_in_field(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }
// Tab and line feed are the two exceptions; a carriage return is still refused.
bool refused_in_area(char32_t cp) { return cp != '\t' && cp != '\n' && refused_in_field(cp); }

// Validity comes first, so the loop decodes well-formed sequences and d.size leads from one
// character to the next.
template <class Refused>
bool clean(std::string_view text, Refused refused) {
    if (!utf8::is_valid(text))
        return false;
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode(text, i);
        if (refused(d.cp))
            return false;
        i += d.size;
    }
    return true;
}

// An offset equal to the length is valid: it is the place after the last character.
template <class Field>
void check_offsets(const Run& run, const Field& f) {
    const std::string& t = f.text();
    run.require(f.caret() <= t.size() && f.anchor() <= t.size(), "offset past the text");
    run.require(utf8::is_boundary(t, f.caret()) && utf8::is_boundary(t, f.anchor()),
                "offset inside a UTF-8 sequence");
}

ChromeKey key_from(fuzz::Choices& c) {
    // The number is cast straight to KeyName, so the bound has to keep step with its enumerators.
    const auto name = KeyName(c.below(12));
    ChromeKey k = ChromeKey::named(name, c.flag(), c.flag(), c.flag());
    // The typed text is raw input and may be broken UTF-8, which the editors have to repair.
    if (name == KeyName::Text)
        k.text = c.bytes(12);
    return k;
}

// An edit that changed the text comes back exactly through undo and goes again through redo.
template <class Field>
void check_round_trip(const Run& run, Field& f, const FieldSnapshot& before) {
    // Copied before undo changes the field, because redo is compared with this state. After undo
    // the text alone is compared; after redo the caret and anchor are too.
    const FieldSnapshot after{f.text(), f.caret(), f.anchor()};
    run.require(f.undo(), "a change left no undo step");
    run.require(f.text() == before.text, "undo did not restore the text");
    run.require(f.redo(), "an undone change left no redo step");
    run.require(f.text() == after.text && f.caret() == after.caret && f.anchor() == after.anchor,
                "redo did not restore the change");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    fuzz::Choices c(input);
    Run run{input, {}};
    InputField field("placeholder");
    // The caret can be as high as 79 while at most 64 bytes are drawn, so it may lie past the text
    // or inside a character.
    TextArea area(c.bytes(64), c.below(80));
    for (int step = 0; step < 200 && !c.done(); ++step) {
        const std::size_t op = c.below(12);
        run.trace += fmt::format("{} ", op);
        const FieldSnapshot field_before{field.text(), field.caret(), field.anchor()};
        const FieldSnapshot area_before{area.text(), area.caret(), area.anchor()};
        switch (op) {
        case 0:
            if (field.insert(c.bytes(64)) == FieldResult::Changed)
                check_round_trip(run, field, field_before);
            break;
        case 1:
            if (field.handle_key(key_from(c)) == FieldResult::Changed)
                check_round_trip(run, field, field_before);
            break;
        case 2:
            field.undo();
            break;
        case 3:
            field.redo();
            break;
        case 4:
            // The field has already lost the selection, so the cut text is compared with the copy.
            // The smaller of caret and anchor is its start, whichever way it was selected.
            if (auto cut = field.cut())
                run.require(*cut == std::string_view(field_before.text).substr(
                                        std::min(field_before.caret, field_before.anchor), cut->size()),
                            "cut returned other text than the selection");
            break;
        case 5:
            field.set_text(c.bytes(64));
            run.require(field.undo_steps() == 0 && field.anchor() == 0 && field.caret() == field.text().size(),
                        "set_text did not select all with empty histories");
            break;
        case 6:
            // Reaches up to two bytes past the end and also into the middle of characters.
            field.place_caret(c.below(field.text().size() + 3), c.flag());
            break;
        case 7: {
            const bool typed = c.flag();
            // Read before the insertion, which can itself start or end a run. Text that joins a
            // run shares its undo step: after "a" and then "b", one undo goes back to the empty
            // text and not to "a", so the round trip would not match area_before.
            const bool joins = typed && area.typing_run();
            if (area.insert(c.bytes(64), typed) == FieldResult::Changed && !joins)
                check_round_trip(run, area, area_before);
            break;
        }
        case 8: {
            const ChromeKey k = key_from(c);
            const bool joins = k.name == KeyName::Text && area.typing_run();
            if (area.handle_key(k) == FieldResult::Changed && !joins)
                check_round_trip(run, area, area_before);
            break;
        }
        case 9:
            if (c.flag())
                area.undo();
            else
                area.redo();
            break;
        case 10:
            area.cut();
            break;
        case 11:
            // Steps run from -32768 to 32767 lines. Empty text counts as one line, so its first
            // line has to stay 0.
            area.scroll_lines(std::int64_t(c.below(65536)) - 32768);
            run.require(area.first_line() < line_count(area.text()), "wheel scrolled past the text");
            break;
        }
        run.require(clean(field.text(), refused_in_field), "field text holds a control character or bad UTF-8");
        run.require(clean(area.text(), refused_in_area), "area text holds a refused character or bad UTF-8");
        check_offsets(run, field);
        check_offsets(run, area);
        // Undo and redo pass steps from one list to the other, so the limit is checked on their
        // sum.
        run.require(field.undo_steps() + field.redo_steps() <= InputField::UNDO_LIMIT, "field history grew");
        run.require(area.undo_steps() + area.redo_steps() <= TextArea::UNDO_LIMIT, "area history grew");
    }
    return 0;
}
