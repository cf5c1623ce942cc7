#!/bin/sh
# Builds the Markdown parser's libFuzzer target with clang 14 under ASan and UBSan and runs it
# for a bounded time.  Usage: tools/fuzz.sh [SECONDS] [BUILD_DIR]   (defaults: 60, build-fuzz)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-60}
out=${2:-$root/build-fuzz}
mkdir -p "$out/corpus"
# clang 14 cannot read libstdc++ 12's <expected>, which the base and Unicode layers include:
# they are built with g++ without instrumentation; the parser itself is instrumented.
for f in platform/unicode/unicode.cpp platform/unicode/utf8.cpp core/base/error.cpp; do
  g++ -std=c++23 -O1 -g -I"$root" -c "$root/$f" -o "$out/$(basename "$f" .cpp).o"
done
sources="$here/blocks.cpp $here/inlines.cpp $here/scanners.cpp $here/text.cpp \
  $here/testing/support.cpp $here/markdown_fuzz.cpp $out/unicode.o $out/utf8.o $out/error.o"
clang++-14 -std=c++2b -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" $sources -licuuc -lfmt -o "$out/markdown_fuzz"
# Seed the corpus with the CommonMark examples' text once.
spec="$root/.deps/npm/node_modules/commonmark-spec/spec.txt"
if [ -f "$spec" ] && [ -z "$(ls -A "$out/corpus")" ]; then
  split -l 40 "$spec" "$out/corpus/spec-"
fi
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$out/markdown_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  "$out/corpus"
