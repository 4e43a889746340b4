#!/usr/bin/env bash
# Builds the web page with Debian's Emscripten: the core's sources (their list comes from the
# native build's CMake, whose generated fonts and small font file it also takes), its own entry,
# the web host and the page's script, into OUT: index.html, dravenok.js, dravenok.wasm, small.fnt,
# and favicon.ico, cut from the native program's own picture.
#   web/build.sh NATIVE_BUILD OUT
set -euo pipefail
native=$1
out=$2
cd "$(dirname "$0")/.."

# Emscripten's JS optimiser needs Node modules that Debian installs there (acorn).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$out"
mapfile -t core <"$native/core_sources.txt"
# The program's exit is a C++ exception, so exceptions stay on; Asyncify lets the key wait
# suspend the program while the browser runs on.
em++ -std=c++20 -Os -fexceptions -Wall -Wextra -Werror -ffp-contract=off \
    -Isrc $(pkg-config --cflags libpng) -DDRAVENOK_VERSION="\"$(cat "$native/version.txt")\"" \
    "${core[@]}" src/hosts/entry_web.cpp src/hosts/select_web.cpp src/hosts/web.cpp web/png_absent.cpp \
    -sASYNCIFY -sENVIRONMENT=web -sEXPORTED_RUNTIME_METHODS=ccall \
    --pre-js web/page.js -o "$out/dravenok.js"
cp web/index.html "$native/small.fnt" "$out/"

# The icon: the picture the program draws after Enter, from a headless run whose keys run out
# there (status 3).
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
status=0
printf '\r' | DRAVENOK_HOST=headless DRAVENOK_SNAPSHOTS="$shots" "$native/dravenok" 2>/dev/null || status=$?
[ "$status" -eq 3 ] || { echo "web/build.sh: the native run for the icon ended with status $status" >&2; exit 1; }
node web/favicon.mjs "$shots/0002.png" "$out/favicon.ico"
