// The invariants of a finished run. The expected picture is the bare start-up with one drawing
// of the model on it; the bare start-up depends only on the adapter and the two angles, so it
// is drawn (by the start-up itself) once for each such triple and kept, instead of once a run.
#include "invariants.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "pc/graphics.h"
#include "pc/screen.h"
#include "program/geometry.h"
#include "program/startup.h"

namespace dravenok::fuzz {
namespace {

struct BarePicture {
    Adapter adapter;
    int16_t alfa, beta;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 16> palette;
};
std::deque<BarePicture> kept;  // the most recently drawn first
constexpr size_t most_kept = 16;

// The picture a run left, while the expected one is drawn over it.
std::array<uint8_t, max_width * max_height> shown;

size_t picture_size() { return static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height); }

// The start-up without the model's edges, drawn afresh; leaves it on the screen.
BarePicture draw_bare(Adapter adapter) {
    int16_t edges[8][8];
    std::memcpy(edges, matsous, sizeof edges);
    std::memset(matsous, 0, sizeof matsous);
    closegraph();
    spust_grafiku();
    std::memcpy(matsous, edges, sizeof edges);
    return {adapter, alfa, beta, std::vector<uint8_t>(screen.pixels.begin(), screen.pixels.begin() + picture_size()),
            screen.palette};
}

// The model drawn on a kept bare picture as the start-up draws it: in colour 1, thick solid
// lines, XOR.
void draw_on(const BarePicture& bare) {
    std::memcpy(screen.pixels.data(), bare.pixels.data(), bare.pixels.size());
    screen.palette = bare.palette;
    setcolor(1);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    setwritemode(XOR_PUT);
    kresli();
}

// Draws the expected picture on the screen; returns false where the kept picture's way of
// drawing it disagrees with a fresh start-up's (then the invariants themselves are wrong).
bool draw_expected(Adapter adapter) {
    for (const BarePicture& b : kept)
        if (b.adapter == adapter && b.alfa == alfa && b.beta == beta) {
            draw_on(b);
            return true;
        }
    kept.push_front(draw_bare(adapter));
    if (kept.size() > most_kept) kept.pop_back();
    kresli();
    const std::vector<uint8_t> fresh(screen.pixels.begin(), screen.pixels.begin() + picture_size());
    draw_on(kept.front());
    return std::memcmp(fresh.data(), screen.pixels.data(), fresh.size()) == 0;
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
        const size_t size = picture_size();
        std::memcpy(shown.data(), screen.pixels.data(), size);
        const auto palette = screen.palette;
        if (!draw_expected(adapter)) return "a kept start-up picture drawn over differs from a fresh one";
        if (std::memcmp(shown.data(), screen.pixels.data(), size) != 0)
            return "the picture is not the start-up with one model";
        if (screen.palette != palette) return "the palette is not the start-up's";
    }
    return "";
}

}  // namespace dravenok::fuzz
