# The built-in font files, assembled at build time from Debian font packages and pinned npm
# packages (scripts/deps.list). One entry a line: "id|source|family".
#   source: an absolute path from a Debian package, or "npm:" + a path below the npm folder;
#           a .woff2 source is decompressed to TTF by woff2_decompress.
#   family: the family the face is registered under (the stand-in files carry other names,
#           such as "Inter Variable").
# The order of the text faces is their registration order: the 17 faces of the document fonts,
# then the semibold and bold files the packages ship for families that are not variable (Inter
# and IBM Plex Sans carry a weight axis; Inconsolata has one weight only and is emboldened by the
# rasteriser). "backstop" fills the list markers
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
  "nunito_sans_semibold|npm:@expo-google-fonts/nunito-sans/600SemiBold/NunitoSans_600SemiBold.ttf|Nunito Sans"
  "nunito_sans_semibold_italic|npm:@expo-google-fonts/nunito-sans/600SemiBold_Italic/NunitoSans_600SemiBold_Italic.ttf|Nunito Sans"
  "nunito_sans_bold|npm:@expo-google-fonts/nunito-sans/700Bold/NunitoSans_700Bold.ttf|Nunito Sans"
  "nunito_sans_bold_italic|npm:@expo-google-fonts/nunito-sans/700Bold_Italic/NunitoSans_700Bold_Italic.ttf|Nunito Sans"
  "eb_garamond_bold|/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Bold.otf|EB Garamond"
  "libre_baskerville_semibold|npm:@expo-google-fonts/libre-baskerville/600SemiBold/LibreBaskerville_600SemiBold.ttf|Libre Baskerville"
  "libre_baskerville_semibold_italic|npm:@expo-google-fonts/libre-baskerville/600SemiBold_Italic/LibreBaskerville_600SemiBold_Italic.ttf|Libre Baskerville"
  "libre_baskerville_bold|npm:@expo-google-fonts/libre-baskerville/700Bold/LibreBaskerville_700Bold.ttf|Libre Baskerville"
  "libre_baskerville_bold_italic|npm:@expo-google-fonts/libre-baskerville/700Bold_Italic/LibreBaskerville_700Bold_Italic.ttf|Libre Baskerville"
  "plex_mono_semibold|npm:@ibm/plex-mono/fonts/complete/woff2/IBMPlexMono-SemiBold.woff2|IBM Plex Mono"
  "plex_mono_semibold_italic|npm:@ibm/plex-mono/fonts/complete/woff2/IBMPlexMono-SemiBoldItalic.woff2|IBM Plex Mono"
  "jetbrains_mono_semibold|/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-SemiBold.ttf|JetBrains Mono"
  "jetbrains_mono_semibold_italic|/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-SemiBoldItalic.ttf|JetBrains Mono"
  "jetbrains_mono_bold|/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf|JetBrains Mono"
  "jetbrains_mono_bold_italic|/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-BoldItalic.ttf|JetBrains Mono"
  "backstop|/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf|DejaVu Sans"
  "math|/usr/share/fonts/opentype/stix-word/STIXMath-Regular.otf|STIX Math")
