// The invariants of a finished run.
#include "invariants.h"

#include <cmath>
#include <cstring>

#include "pc/graphics.h"
#include "program/startup.h"
#include "program/geometry.h"
#include "pc/screen.h"
#include "support.h"

namespace dravenok::fuzz {
namespace {

// The bare start-up picture (frame, axes, labels, hint) for the current settings, XORed with
// one drawing of the current model: what the screen must hold between two commands, whatever
// keys came before. The golden pictures of the tests pin what that picture looks like.
std::vector<uint8_t> expected_picture() {
    int16_t edges[8][8];
    std::memcpy(edges, matsous, sizeof edges);
    std::memset(matsous, 0, sizeof matsous);
    closegraph();
    spust_grafiku();
    std::memcpy(matsous, edges, sizeof edges);
    kresli();
    return test::framebuffer();
}

}  // namespace

std::string broken_invariant(int status, Adapter adapter) {
    // Esc and running out of keys end every run; without an adapter the picture cannot start.
    if (status != 0 && status != 3 && !(status == 255 && adapter == Adapter::none))
        return "exit status " + std::to_string(status);
    for (const auto& v : matvrch)
        for (float c : v)
            if (!std::isfinite(c)) return "a vertex that is not finite";
    if (!std::isfinite(Jx) || !std::isfinite(Jy) || !std::isfinite(Jz)) return "a unit length that is not finite";
    if (screen.cursor_col < 0 || screen.cursor_col >= text_cols || screen.cursor_row < 0 ||
        screen.cursor_row >= text_rows)
        return "the cursor off the screen";
    if (screen.mode == Mode::graphics) {
        const std::vector<uint8_t> shown = test::framebuffer();
        const auto palette = screen.palette;
        if (expected_picture() != shown) return "the picture is not the start-up with one model";
        if (screen.palette != palette) return "the palette is not the start-up's";
    }
    return "";
}

}  // namespace dravenok::fuzz
