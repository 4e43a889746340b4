// The web page's snapshots: none. A page has no folder to name and no disk to write to; its
// screenshot is the browser's download (web/page.js).
#include "pictures/snapshot.h"

namespace dravenok {

bool write_png(const std::string&, int, int, const uint8_t*) { return false; }
bool write_png(FILE* f, int, int, const uint8_t*) {
    if (f) std::fclose(f);
    return false;
}

std::string open_snapshots(const std::string&) { return ""; }
void take_snapshot(const Screen&) {}

}  // namespace dravenok
