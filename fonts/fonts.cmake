# The built-in font files, assembled at build time from Debian font packages and pinned npm
# packages (scripts/deps.list). One entry a line: "id|source|family".
#   source: an absolute path from a Debian package, or "npm:" + a path below the npm folder;
#           a .woff2 source is decompressed to TTF by woff2_decompress.
#   family: the family the face is registered under (the stand-in files carry other names,
#           such as "Inter Variable").
# The order of the text faces is their registration order. "backstop" fills the list markers
# and arrows the text faces lack; "math" is the formula font, not registered for text.
set(MORV_BUILTIN_FONTS
  "inter|npm:inter-ui/variable/InterVariable.woff2|Inter"
  "inter_italic|npm:inter-ui/variable/InterVariable-Italic.woff2|Inter"
  "plex_sans|npm:@ibm/plex-sans-variable/fonts/complete/ttf/IBM Plex Sans Var-Roman.ttf|IBM Plex Sans"
  "plex_sans_italic|npm:@ibm/plex-sans-variable/fonts/complete/ttf/IBM Plex Sans Var-Italic.ttf|IBM Plex Sans"
  "nunito_sans|npm:@expo-google-fonts/nunito-sans/400Regular/NunitoSans_400Regular.ttf|Nunito Sans"
  "nunito_sans_italic|npm:@expo-google-fonts/nunito-sans/400Regular_Italic/NunitoSans_400Regular_Italic.ttf|Nunito Sans"
  "eb_garamond|/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf|EB Garamond"
  "eb_garamond_italic|/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Italic.otf|EB Garamond"
  "libre_baskerville|npm:@expo-google-fonts/libre-baskerville/400Regular/LibreBaskerville_400Regular.ttf|Libre Baskerville"
  "libre_baskerville_italic|npm:@expo-google-fonts/libre-baskerville/400Regular_Italic/LibreBaskerville_400Regular_Italic.ttf|Libre Baskerville"
  "inconsolata|/usr/share/fonts/truetype/inconsolata/Inconsolata.otf|Inconsolata"
  "plex_mono|npm:@ibm/plex-mono/fonts/complete/woff2/IBMPlexMono-Regular.woff2|IBM Plex Mono"
  "plex_mono_italic|npm:@ibm/plex-mono/fonts/complete/woff2/IBMPlexMono-Italic.woff2|IBM Plex Mono"
  "plex_mono_bold|npm:@ibm/plex-mono/fonts/complete/woff2/IBMPlexMono-Bold.woff2|IBM Plex Mono"
  "plex_mono_bold_italic|npm:@ibm/plex-mono/fonts/complete/woff2/IBMPlexMono-BoldItalic.woff2|IBM Plex Mono"
  "jetbrains_mono|/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf|JetBrains Mono"
  "jetbrains_mono_italic|/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Italic.ttf|JetBrains Mono"
  "backstop|/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf|DejaVu Sans"
  "math|/usr/share/fonts/opentype/stix-word/STIXMath-Regular.otf|STIX Math")
