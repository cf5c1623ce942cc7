// Safe names for asset files: a stem made of ASCII letters, digits, "-" and "_" from the source
// file's name, never empty and never a reserved device name.
#pragma once

#include <filesystem>
#include <string>

namespace morv {

// The most characters of a source stem that are looked at.
inline constexpr std::size_t MAX_ASSET_STEM_CHARS = 80;

// The stem for an asset copied from `path`: its last component up to the last "." (a name whose
// only "." comes first is taken whole), of which the first 80 characters are kept where they
// are ASCII letters, digits, "-" or "_" and every other run becomes one "-"; trailing "-" are
// dropped, nothing left (or a name that is not UTF-8) gives "image", and CON, PRN, AUX, NUL,
// COM0-9 and LPT0-9 in any case get "_" in front. "Holiday Photo (1).JPG" gives
// "Holiday-Photo-1", "con.png" gives "_con".
std::string asset_file_stem(const std::filesystem::path& path);

}  // namespace morv
