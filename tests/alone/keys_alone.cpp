// The keys linked with the PC and the system alone: the key map needs no host. Up arrow is 0
// and then its scan code 72; Ctrl with a letter its control code.
#include "keys/keymap.h"

int main() {
    dravenok::PressedKey up;
    up.key = dravenok::Key::up;
    const dravenok::PressValues arrow = dravenok::press_values(up);
    dravenok::PressedKey ctrl_c;
    ctrl_c.character = 'c';
    ctrl_c.mods.ctrl = true;
    const dravenok::PressValues control = dravenok::press_values(ctrl_c);
    return arrow.count == 2 && arrow.value[0] == 0 && arrow.value[1] == 72 && control.count == 1 &&
                   control.value[0] == 3
               ? 0
               : 1;
}
