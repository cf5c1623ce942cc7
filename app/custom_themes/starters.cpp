// The five starter themes: built-in theme texts in the theme file format, read on first use.
#include "app/custom_themes/theme_template.hpp"

namespace morv {
namespace {

// A raw string, so the quotes need no escaping, and the text opens right after the bracket, which
// makes the schema line its first. Colours must stay quoted, since an unquoted # starts a comment
// for the reader. Keys left out, such as matte or border, are inherited or derived by
// parse_theme_file.
constexpr std::string_view MATRIX = R"toml(schema = 1
name = "Matrix"
appearance = "dark"
inherits = "quiet_dark"

[palette]
paper = "#080d09"
surface = "#0e1610"
chrome = "#0e1610"
ink = "#42f57b"
muted = "#25964a"
accent = "#00e65b"

[palette.callouts]
note = "#42f57b"
tip = "#00e65b"
important = "#90edb0"

[palette.syntax]
comment = "#25964a"
string = "#aee987"
keyword = "#42f57b"
number = "#b8f9cf"
type = "#65dba0"
function = "#00e65b"

[list_markers]
bullets = "triangle"

[typography]
font = "jetbrains_mono"
)toml";

// Sets neither markers nor a font, so bullets, ordered and font stay empty in the parsed theme.
constexpr std::string_view NEON_TIDE = R"toml(schema = 1
name = "Neon Tide"
appearance = "dark"
inherits = "quiet_dark"

[palette]
paper = "#131126"
surface = "#1b1836"
chrome = "#1b1836"
ink = "#f2efff"
muted = "#aca1c9"
accent = "#ff4fa3"

[palette.callouts]
note = "#33e6ff"
tip = "#66f4c7"
important = "#ff4fa3"

[palette.syntax]
comment = "#aca1c9"
string = "#66f4c7"
keyword = "#ff4fa3"
number = "#f7baff"
type = "#c2a8ff"
function = "#33e6ff"
)toml";

constexpr std::string_view APOLLO_RETRO = R"toml(schema = 1
name = "Apollo Retro"
appearance = "light"
inherits = "warm_sepia"

[palette]
paper = "#f7ede7"
surface = "#efe0d8"
chrome = "#efe0d8"
ink = "#231f20"
muted = "#705c58"
accent = "#c8372d"

[palette.callouts]
note = "#395c71"
tip = "#48654f"
important = "#aa3229"

[palette.syntax]
comment = "#705c58"
string = "#48654f"
keyword = "#aa3229"
number = "#834b35"
type = "#395c71"
function = "#61485a"

[list_markers]
ordered = "outline"

[typography]
font = "helvetica_neue"
)toml";

constexpr std::string_view WINTER_PINE = R"toml(schema = 1
name = "Winter Pine"
appearance = "light"
inherits = "paper_light"

[palette]
paper = "#fbfaf6"
surface = "#eff4f0"
chrome = "#eff4f0"
ink = "#173b2b"
muted = "#586e60"
accent = "#b8292f"

[palette.callouts]
note = "#286852"
tip = "#396a3e"
important = "#b8292f"

[palette.syntax]
comment = "#586e60"
string = "#396a3e"
keyword = "#b8292f"
number = "#725738"
type = "#2d5b53"
function = "#286852"
)toml";

// A misspelt marker value here would be dropped silently, while a misspelt font would leave a
// warning in the theme.
constexpr std::string_view NOVELIST = R"toml(schema = 1
name = "Novelist"
appearance = "light"
inherits = "warm_sepia"

[palette]
paper = "#f6efe2"
surface = "#ede4d3"
chrome = "#ede4d3"
ink = "#2b211a"
muted = "#6e594b"
accent = "#8c3846"

[palette.callouts]
note = "#5c596f"
tip = "#52613b"
important = "#8c3846"

[palette.syntax]
comment = "#6e594b"
string = "#52613b"
keyword = "#8c3846"
number = "#835236"
type = "#5c596f"
function = "#714e51"

[list_markers]
bullets = "dash_dot"
ordered = "academic"

[typography]
font = "eb_garamond"
)toml";

constexpr StarterText STARTERS[] = {
    {"starter:matrix", MATRIX},           {"starter:neon-tide", NEON_TIDE}, {"starter:apollo-retro", APOLLO_RETRO},
    {"starter:winter-pine", WINTER_PINE}, {"starter:novelist", NOVELIST},
};

}  // namespace

std::span<const StarterText> starter_theme_texts() { return STARTERS; }

// The static is initialised once, on the first call, even when threads race for it. Later calls
// return the same vector, so references to it stay valid.
const std::vector<ThemeFile>& starter_themes() {
    static const std::vector<ThemeFile> list = [] {
        std::vector<ThemeFile> themes;
        themes.reserve(std::size(STARTERS));
        // Parsing has no failure path: a bad colour in a text above would show up only as a
        // warning inside its ThemeFile. The list keeps the order of STARTERS.
        for (const StarterText& s : STARTERS)
            themes.push_back(parse_theme_file(s.id, s.text));
        return themes;
    }();
    return list;
}

}  // namespace morv
