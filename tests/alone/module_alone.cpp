// A host module linked with the hosts, keys, pictures, PC and system rooms alone, as a program
// of its own: the linker finds every call it makes in the rooms below the process. Its table
// is complete.
#include "hosts/host.h"

int main() {
    const dravenok::Host& h = dravenok::dravenok_host;
    return h.available && h.open && h.close && h.show && h.wait_key && h.restore_from_signal ? 0 : 1;
}
