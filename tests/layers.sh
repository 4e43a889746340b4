#!/bin/sh
# The layers' includes point one way: src/pc includes only itself and no host library,
# src/program only src/pc and itself, and nothing in src but src/hosts includes src/hosts.
#   tests/layers.sh SOURCE_DIR
cd "$1/src" || exit 2
status=0
complain() {
    echo "$1:"
    echo "$2"
    status=1
}
found=$(grep -n '#include "' pc/* | grep -v '"pc/') && complain "src/pc includes another layer" "$found"
found=$(grep -nE '#include <(SDL|curses|ncurses|term\.h|chafa|glib|png|zlib|emscripten|X11|xcb|dlfcn)' pc/* program/*) &&
    complain "a host library's header below the hosts" "$found"
found=$(grep -n '#include "' program/* | grep -vE '"(pc|program)/') && complain "src/program includes the hosts" "$found"
exit $status
