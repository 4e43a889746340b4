// Scaling the screen into a window's pixels: a screen row is converted once and scaled across
// once (nearest neighbour, then the few columns that mix two), into the first destination row
// that shows it alone, and copied from there to the others; only the rows on an edge mix two.
#include "pictures/scale.h"

#include <algorithm>
#include <cstring>

#include "pictures/render.h"

namespace dravenok {
namespace {

constexpr uint64_t low_bytes = 0x00FF00FF00FF00FFull;

// Two 32-bit pixels of 8-bit channels, whatever their order, mixed byte by byte as
// (a * (256 - w) + b * w) / 256, rounded down. No byte's sum reaches 65536, so none carries
// into the next.
inline uint32_t mix(uint32_t a, uint32_t b, int weight) {
    const uint64_t w = static_cast<uint64_t>(weight), v = 256 - w;
    const uint64_t odd = (((a & low_bytes) * v + (b & low_bytes) * w) >> 8) & low_bytes;
    const uint64_t even = ((((a >> 8) & low_bytes) * v + ((b >> 8) & low_bytes) * w)) & ~low_bytes;
    return static_cast<uint32_t>(odd | even);
}

// Four pixels' bytes in pairs, for the same mix four pixels at a time (SIMD where the machine
// has it), and the same bytes as two words to see at once whether two pixels differ.
typedef uint16_t Lanes __attribute__((vector_size(16)));
typedef uint64_t Words __attribute__((vector_size(16)));

// Whether each of the four pixels at `p` is the same as the one after it.
inline bool same_as_next(const uint32_t* p) {
    Lanes x, y;
    std::memcpy(&x, p, sizeof x);
    std::memcpy(&y, p + 1, sizeof y);
    const Words d = reinterpret_cast<Words>(x ^ y);
    return !(d[0] | d[1]);
}

void mix_rows(uint32_t* out, const uint32_t* a, const uint32_t* b, size_t n, int weight) {
    const uint16_t w = static_cast<uint16_t>(weight), v = static_cast<uint16_t>(256 - weight);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        // Rows that are the same colour here (most of a picture) mix to that colour.
        const Words d = reinterpret_cast<Words>(x ^ y);
        const Lanes z = d[0] | d[1] ? (((x & 0xFF) * v + (y & 0xFF) * w) >> 8) | (((x >> 8) * v + (y >> 8) * w) & 0xFF00) : x;
        std::memcpy(out + i, &z, sizeof z);
    }
    for (; i < n; ++i) out[i] = mix(a[i], b[i], weight);
}

}  // namespace

// A length that is a whole multiple of the pixels gives plain nearest neighbour, weights 0.
void Scaler::Axis::build(int pixels, int length) {
    const long factor = std::max(1, (length + pixels - 1) / pixels), enlarged = pixels * factor;
    first.resize(static_cast<size_t>(length));
    second.resize(static_cast<size_t>(length));
    weight.resize(static_cast<size_t>(length));
    for (long i = 0; i < length; ++i) {
        // Twice the length times the centre of pixel i in the enlarged picture.
        const long centre = std::max(0L, (2 * i + 1) * enlarged - length);
        const long j = centre / (2 * length);
        first[i] = static_cast<int>(j / factor);
        second[i] = static_cast<int>(std::min(j + 1, enlarged - 1) / factor);
        weight[i] = first[i] == second[i] ? 0 : static_cast<int>(((centre % (2 * length)) * 256 + length) / (2 * length));
    }
}

void Scaler::Axis::cover(int from, int to, int& lo, int& hi) const {
    lo = static_cast<int>(std::lower_bound(second.begin(), second.end(), from) - second.begin());
    hi = static_cast<int>(std::lower_bound(first.begin(), first.end(), to) - first.begin());
}

void Scaler::lay_out(int view_w, int view_h, int width, int height, bool integer, const std::array<uint32_t, 16>& lut) {
    view_w_ = view_w;
    view_h_ = view_h;
    lut_ = lut;
    // The area has the monitor's proportions, or for whole factors the screen's own; a
    // destination too small for even one whole factor gets the screen shrunk to fit.
    const int across = integer ? view_w : 4, down = integer ? view_h : 3;
    int w = std::max(1, std::min(width, height * across / down));
    int h = std::max(1, std::min(height, width * down / across));
    const int factor = std::min(width / view_w, height / view_h);
    if (integer && factor >= 1) {
        w = view_w * factor;
        h = view_h * factor;
    }
    const int x = (width - w) / 2, y = (height - h) / 2;
    area_ = {x, y, x + w, y + h};
    columns_.build(view_w, w);
    rows_.build(view_h, h);
    edge_blend_.assign(static_cast<size_t>(view_w), -1);
    mixes_ = false;
    for (int i = 0; i < w; ++i)
        if (columns_.weight[i]) {
            edge_blend_[static_cast<size_t>(columns_.first[i])] = i;
            mixes_ = true;
        }
    source_.resize(static_cast<size_t>(view_w));
    for (std::vector<uint32_t>& r : spare_) r.resize(static_cast<size_t>(w));
}

const uint32_t* Scaler::row(const Screen& s, int y, int keep, uint32_t* place, int from, int to, int x0, int x1) {
    for (size_t i = 0; i < 2; ++i)
        if (scaled_y_[i] == y) return scaled_[i];
    const size_t slot = scaled_y_[0] == keep ? 1 : 0;
    uint32_t* src = source_.data();
    render_pixels(s, Rect{from, y, to, y + 1}, src + from, view_w_, lut_);
    uint32_t* out = place ? place : spare_[slot].data();
    const int* first = columns_.first.data() + x0;
    for (int i = 0; i < x1 - x0; ++i) out[i] = src[first[i]];
    // Only where two neighbours differ (a few places in a picture) is a mix not their colour.
    for (int j = from; mixes_ && j + 1 < to; ++j) {
        if (j + 4 < to && same_as_next(src + j)) {
            j += 3;
            continue;
        }
        if (src[j] == src[j + 1]) continue;
        const int at = edge_blend_[static_cast<size_t>(j)];
        if (at >= x0 && at < x1) out[at - x0] = mix(src[j], src[j + 1], columns_.weight[static_cast<size_t>(at)]);
    }
    scaled_[slot] = out;
    scaled_y_[slot] = y;
    return out;
}

Rect Scaler::draw(const Screen& s, const Rect& r, uint32_t* out, ptrdiff_t pitch) {
    int x0, x1, y0, y1;
    columns_.cover(r.x0, r.x1, x0, x1);
    rows_.cover(r.y0, r.y1, y0, y1);
    if (x0 >= x1 || y0 >= y1) return {area_.x0 + x0, area_.y0 + y0, area_.x0 + x0, area_.y0 + y0};
    const int from = columns_.first[static_cast<size_t>(x0)];
    const int to = columns_.second[static_cast<size_t>(x1 - 1)] + 1;
    const size_t n = static_cast<size_t>(x1 - x0);
    scaled_y_ = {-1, -1};
    for (int y = y0; y < y1; ++y) {
        uint32_t* dst = out + static_cast<ptrdiff_t>(area_.y0 + y) * pitch + area_.x0 + x0;
        const int first = rows_.first[static_cast<size_t>(y)], second = rows_.second[static_cast<size_t>(y)];
        const int weight = rows_.weight[static_cast<size_t>(y)];
        if (weight) {
            const uint32_t* upper = row(s, first, second, nullptr, from, to, x0, x1);
            mix_rows(dst, upper, row(s, second, first, nullptr, from, to, x0, x1), n, weight);
        } else if (const uint32_t* shown = row(s, first, second, dst, from, to, x0, x1); shown != dst) {
            std::memcpy(dst, shown, n * sizeof *dst);
        }
    }
    return {area_.x0 + x0, area_.y0 + y0, area_.x0 + x1, area_.y0 + y1};
}

}  // namespace dravenok
