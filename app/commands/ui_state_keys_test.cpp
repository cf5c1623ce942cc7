// The Linux key mapping of the command table, checked from outside: GTK itself names every
// row's accelerator and reads the name back, and the keysym it returns maps to the row's key.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/commands/keys.hpp"
#include "app/commands/labels.hpp"
#include "platform/window/testing/accelerator.hpp"

namespace morv {
namespace {

using window::testing::accelerator_round_trip;
using window::testing::AcceleratorKeys;

AcceleratorKeys keys_of(const LinuxChord& chord) {
    return AcceleratorKeys{chord.keysym, chord.ctrl, chord.alt, chord.shift, chord.super, false};
}

TEST(KeyMapping, EveryRowSurvivesGtksAcceleratorNameAndParse) {
    std::set<std::string> names;
    for (const CommandSpec& spec : COMMAND_TABLE) {
        const auto chord = linux_chord(spec);
        ASSERT_EQ(chord.has_value(), spec.has_key()) << spec.title;
        if (!chord)
            continue;
        // Command is Ctrl on every shortcut; Option, Shift and Control map one to one.
        EXPECT_TRUE(chord->ctrl);
        EXPECT_EQ(chord->alt, spec.option != 0);
        EXPECT_EQ(chord->shift, spec.shift != 0);
        EXPECT_EQ(chord->super, spec.control != 0);

        const auto trip = accelerator_round_trip(keys_of(*chord));
        EXPECT_FALSE(trip.name.empty()) << spec.title;
        EXPECT_EQ(trip.parsed, keys_of(*chord)) << spec.title << ": " << trip.name;
        EXPECT_EQ(key_of_keysym(trip.parsed.keyval), spec.key) << spec.title << ": " << trip.name;
        // GTK's names are as distinct as the table's shortcuts.
        EXPECT_TRUE(names.insert(trip.name).second) << trip.name;
    }
}

TEST(KeyMapping, GtkNamesTheModifiersAsTheLabelsDo) {
    struct Case {
        Command command;
        const char* gtk;
    };
    const Case cases[] = {
        {CommandKind::Save, "<Primary>s"},
        {CommandKind::SaveAs, "<Shift><Primary>s"},
        {CommandKind::ExportDocx, "<Shift><Primary><Alt>e"},
        {CommandKind::CopyMarkdown, "<Primary><Super>c"},
        {CommandKind::RowBelow, "<Primary><Alt>Down"},
        {CommandKind::NextTab, "<Shift><Primary>bracketright"},
        {CommandKind::DeleteRow, "<Primary><Alt>BackSpace"},
        {CommandKind::ZoomIn, "<Primary>plus"},
        {CommandKind::Settings, "<Primary>comma"},
        {CommandKind::ToggleDrawer, "<Primary>backslash"},
    };
    for (const Case& c : cases) {
        const auto trip = accelerator_round_trip(keys_of(*linux_chord(command_spec(c.command))));
        // GTK writes Ctrl as <Primary> or <Control> depending on its version; both read back alike.
        std::string name = trip.name;
        if (auto at = name.find("<Control>"); at != std::string::npos)
            name.replace(at, 9, "<Primary>");
        EXPECT_EQ(name, c.gtk) << command_identifier(c.command);
    }
}

TEST(KeyMapping, KeysymsYieldKeyValuesAsKeyPressesProduceThem) {
    struct Case {
        std::uint32_t keysym;
        std::optional<std::uint32_t> key;
    };
    const Case cases[] = {
        {0xff52, named_key::UP},       {0xff54, named_key::DOWN},        {0xff51, named_key::LEFT},
        {0xff53, named_key::RIGHT},    {0xff08, named_key::DELETE},      {0xffff, named_key::DELETE},
        {'\\', named_key::BACKSLASH},  {0xff0d, named_key::RETURN},      {0xff8d, named_key::RETURN},
        {'=', named_key::PLUS},        {'+', named_key::PLUS},           {0xffab, named_key::PLUS},
        {'-', named_key::MINUS},       {'_', named_key::MINUS},          {0x1002212, named_key::MINUS},
        {0xffad, named_key::MINUS},    {',', named_key::COMMA},          {0xff09, named_key::TAB},
        {0xfe20, named_key::TAB},      {'[', named_key::BRACKET_LEFT},   {'{', named_key::BRACKET_LEFT},
        {']', named_key::BRACKET_RIGHT}, {'}', named_key::BRACKET_RIGHT}, {'s', U's'},
        {'S', U's'},                   {'7', U'7'},                      {0xe9, U'é'},
        {0x10003b1, U'α'},             // a Unicode keysym
        {0xffe3, std::nullopt},        // Control_L
        {0xffbe, std::nullopt},        // F1
        {0x100d800, std::nullopt},     // a surrogate is no scalar value
        {0x1200000, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_of_keysym(c.keysym), c.key) << std::hex << c.keysym;
    EXPECT_FALSE(keysym_of_key(NO_KEY));
    EXPECT_FALSE(keysym_of_key(U'A'));  // the table holds lower-case letters only
    EXPECT_FALSE(keysym_of_key(NAMED_KEY_BASE + NAMED_KEY_COUNT));
    EXPECT_FALSE(linux_chord(command_spec(CommandKind::ClearRecentFiles)));
}

}  // namespace
}  // namespace morv
