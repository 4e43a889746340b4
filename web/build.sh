#!/usr/bin/env bash
# Builds the web page with Debian's Emscripten: the core's sources (their list comes from the
# native build's CMake, whose generated fonts and small font file it also takes: the page has
# no files, so the small font is linked in), its own entry, the web host and the page's script,
# into OUT: index.html (with the version), dravenok.js, dravenok.wasm, and favicon.ico, cut
# from the native program's own picture. ENTRY, for the web test's own pages, takes the place
# of the program's entry (src/app/entry_web.cpp).
#   web/build.sh NATIVE_BUILD OUT [ENTRY]
# With DRAVENOK_WERROR=ON (make test's web test) warnings are errors, as in the native build.
# A build of the program's page whose inputs and outputs are those of the last one is not done
# again (the two sums in NATIVE_BUILD/web-build.sha256); the test's own pages, each built once
# into a folder of its own, keep no sums, so that they leave the page's build as it was.
set -euo pipefail
native=$1
out=$2
entry=${3:-src/app/entry_web.cpp}
cd "$(dirname "$0")/.."

# The inputs: every source and header, the page's files and this script, the native build's
# generated sources, font file, version and program (for the icon), the entry and the flags.
mapfile -t core <"$native/core_sources.txt"
stamp=$native/web-build.sha256
sums=yes
[ $# -lt 3 ] || sums=no
inputs=$( { printf '%s\n' "$out" "$entry" "${DRAVENOK_WERROR:-OFF}" "$(em++ --version | head -n 1)"
            find src web -path web/node_modules -prune -o -type f -print | sort | xargs sha256sum
            sha256sum "${core[@]}" "$native/small.fnt" "$native/version.txt" "$native/dravenok"; } | sha256sum)
outputs() { (cd "$out" 2>/dev/null && find . -type f | sort | xargs -r sha256sum | sha256sum); }
if [ $sums = yes ]; then
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$inputs"$'\n'"$(outputs)" ]; then
        echo "web/build.sh: $out is up to date"
        exit 0
    fi
    rm -f "$stamp"
fi

# Emscripten's JS optimiser needs Node modules that Debian installs there (acorn).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$out"
# The recorder's GIF encoder comes from npm (web/package.json): its minified ES module made
# into one global, `gifenc`, ahead of the program's own code.
(cd web && npm ci --no-audit --no-fund --silent)
encoder="$native/gifenc.pre.js"
node -e '
const fs = require("fs");
const code = fs.readFileSync(process.argv[1], "utf8").replace(/\/\/# sourceMappingURL=.*\s*$/, "");
const end = code.match(/export\s*\{([^}]*)\};?\s*$/);
if (!end) throw new Error("gifenc: no export list at the end of " + process.argv[1]);
// Only the encoder: the optimiser then drops the colour quantiser the module also has.
const encoder = end[1].split(",").map(e => e.trim().split(/\s+as\s+/)).find(([, name]) => name === "GIFEncoder");
if (!encoder) throw new Error("gifenc: no GIFEncoder among the exports of " + process.argv[1]);
fs.writeFileSync(process.argv[2],
    `var gifenc = (function () {\n${code.slice(0, end.index)}\nreturn {GIFEncoder: ${encoder[0]}};\n})();\n`);
' web/node_modules/gifenc/dist/gifenc.esm.js "$encoder"
# The small font's file as the bytes the web entry links (link_small_font).
font="$native/small_font_web.cpp"
node -e '
const fs = require("fs");
const bytes = [...fs.readFileSync(process.argv[1])];
const rows = [];
for (let i = 0; i < bytes.length; i += 24) rows.push("    " + bytes.slice(i, i + 24).join(", ") + ",");
fs.writeFileSync(process.argv[2], `// ${process.argv[1]}, made by web/build.sh for the web page, which has no files.
#include <cstddef>

namespace dravenok {
extern const unsigned char small_font_bytes[] = {
${rows.join("\n")}
};
extern const size_t small_font_size = sizeof small_font_bytes;
}  // namespace dravenok
`);
' "$native/small.fnt" "$font"
# For the page's budget of 300 KB and its start: link-time optimisation, the small allocator,
# only the Module properties the page sets, and no file system (web/no_files.js makes every
# file call fail; standard output and error are the page's). The program's exit is a C++
# exception, so exceptions stay on; Asyncify lets the key wait suspend the program while the
# browser runs on. Only the functions that can be on the stack while the program waits for a
# key are instrumented for it: left to itself, Asyncify takes every indirect call and every
# call through an exception's landing pad for one that may wait and instruments most of the
# program and its C library (the code grows by a half). The path: the entry, run_program and
# (through its function pointer) the program's main, the help screen (init, with its two
# editors, which are inlined into it; the command 'p' goes there from a lambda of the command
# table), the console's reads, the keyboard hook (read_keyboard), the run's key wait and the
# page's. A function added to that path goes here too: without it the page's key waits break,
# which the web test sees.
asyncify_only='"main","dravenok::run_program*","dravenok::main*","dravenok::init*",'
asyncify_only+='"dravenok::*$_*::__invoke*","dravenok::getch*","*cscanf*","*scan_field*","*next_key*",'
asyncify_only+='"dravenok::read_keyboard*","*wait_for_key*","*web_wait_key*"'
werror=()
if [ "${DRAVENOK_WERROR:-OFF}" = ON ]; then werror=(-Werror); fi
em++ -std=c++20 -Os -flto -fexceptions -Wall -Wextra "${werror[@]}" -ffp-contract=off \
    -Isrc -DDRAVENOK_VERSION="\"$(cat "$native/version.txt")\"" \
    "${core[@]}" "$entry" src/app/select_web.cpp src/app/option_guess_web.cpp src/hosts/web.cpp \
    src/pictures/gif_web.cpp src/pictures/snapshot_web.cpp "$font" \
    -sASYNCIFY "-sASYNCIFY_ONLY=[$asyncify_only]" -sENVIRONMENT=web -sEXPORTED_RUNTIME_METHODS=ccall -sMALLOC=emmalloc \
    -sFILESYSTEM=0 --js-library web/no_files.js \
    "-sINCOMING_MODULE_JS_API=[print,printErr,noInitialRun,onRuntimeInitialized,instantiateWasm]" \
    --pre-js "$encoder" --pre-js web/page.js -o "$out/dravenok.js"
sed "s/@VERSION@/$(cat "$native/version.txt")/" web/index.html >"$out/index.html"
cp web/node_modules/gifenc/LICENSE.md "$out/gifenc-LICENSE.md"

# The icon: the picture the program draws after Enter, from a headless run whose keys run out
# there (status 3).
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
status=0
printf '\r' | DRAVENOK_HOST=headless DRAVENOK_SNAPSHOTS="$shots" "$native/dravenok" 2>/dev/null || status=$?
[ "$status" -eq 3 ] || { echo "web/build.sh: the native run for the icon ended with status $status" >&2; exit 1; }
node web/favicon.mjs "$shots/0002.png" "$out/favicon.ico"
if [ $sums = yes ]; then printf '%s\n%s\n' "$inputs" "$(outputs)" >"$stamp"; fi
