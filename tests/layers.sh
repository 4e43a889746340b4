#!/bin/sh
# The rooms' includes point one way:
#   system    itself only, and no host library's header
#   pc        system and itself, no host library's header
#   program   pc and itself, no host library's header: the demo knows only its PC
#   keys      pc, system and itself
#   pictures  pc, system and itself
#   numbers   pc, system, program and itself; its panel.h includes nothing of ours
#   hosts     pc, system, keys, pictures, itself and numbers/panel.h (no more of numbers)
#   app       anything; no other room includes it
#   tests/layers.sh SOURCE_DIR
cd "$1/src" || exit 2
status=0
complain() {
    echo "$1:"
    echo "$2"
    status=1
}
# The includes of the room's own files that name a folder outside `allowed` (a | list).
outside() {
    grep -n '#include "' "$1"/* | grep -vE "#include \"($2)/"
}
found=$(outside system system) && complain "src/system includes another room" "$found"
found=$(outside pc 'system|pc') && complain "src/pc includes a room above the system" "$found"
found=$(outside program 'pc|program') && complain "src/program includes a room above the PC" "$found"
found=$(outside keys 'system|pc|keys') && complain "src/keys includes a room other than the PC and the system" "$found"
found=$(outside pictures 'system|pc|pictures') &&
    complain "src/pictures includes a room other than the PC and the system" "$found"
found=$(outside numbers 'system|pc|program|numbers') && complain "src/numbers includes a room above the program" "$found"
found=$(grep -n '#include "' numbers/panel.h) && complain "numbers/panel.h, the hosts' view of the numbers, includes our headers" "$found"
found=$(outside hosts 'system|pc|keys|pictures|hosts' | grep -v '#include "numbers/panel\.h"') &&
    complain "src/hosts includes the program or the process" "$found"
found=$(grep -nE '#include <(SDL|curses|ncurses|term\.h|chafa|glib|png|zlib|emscripten|X11|xcb|dlfcn)' system/* pc/* program/*) &&
    complain "a host library's header below the hosts" "$found"
for room in *; do
    [ -d "$room" ] || continue
    for file in "$room"/*; do
        [ -f "$file" ] || continue
        case "$file" in *.cpp | *.h) ;; *) complain "a file that is not C++ source in src" "$file" ;; esac
    done
done
exit $status
