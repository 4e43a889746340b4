// The program linked with the PC alone: no host, no settings, no pictures. Its keys come from
// a table through the PC's keyboard hook: Enter on the help screen, one rotation, then Esc.
#include "pc/runtime.h"
#include "pc/screen.h"
#include "program/program.h"

namespace {
const int keys[] = {13, 'x', 27};
int next = 0;
int from_table() { return keys[next++]; }
}  // namespace

int main() {
    dravenok::set_keyboard(from_table);
    try {
        dravenok::main();
    } catch (const dravenok::ProgramExit& e) {
        return next == 3 && e.status == 0 ? 0 : 1;
    }
    return next == 3 ? 0 : 1;
}
