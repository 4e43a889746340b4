// Scaling the screen into a window's pixels: a screen row is read once (its pixel values where
// they are, a text row drawn) and scaled across once (nearest neighbour, then the few columns
// that mix two) into the first destination row that shows it alone, as a copy of the row above
// where the two are the same, and copied from there to the others; a row on an edge is a copy
// too, mixed only where its two rows differ.
#include "pictures/scale.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pictures/monitor.h"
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

// Eight colour numbers as one word, to see at once whether they are eight others.
inline uint64_t eight(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Of two such words, one bit for each byte that differs (bit 0 of that byte, in the order of the
// bytes in memory from the lowest). Pixel values have 4 bits.
inline uint64_t differing(uint64_t a, uint64_t b) {
    uint64_t d = a ^ b;
    d |= d >> 2;
    d |= d >> 1;
    d &= 0x0101010101010101ull;
    if constexpr (std::endian::native == std::endian::big) d = __builtin_bswap64(d);
    return d;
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
        const Lanes z =
            d[0] | d[1] ? (((x & 0xFF) * v + (y & 0xFF) * w) >> 8) | (((x >> 8) * v + (y >> 8) * w) & 0xFF00) : x;
        std::memcpy(out + i, &z, sizeof z);
    }
    for (; i < n; ++i) out[i] = mix(a[i], b[i], weight);
}

}  // namespace

// A length that is a whole multiple of the pixels gives plain nearest neighbour, weights 0.
void Scaler::Axis::build(int pixels, int length) {
    const long factor = std::max(1, (length + pixels - 1) / pixels), enlarged = pixels * factor;
    const size_t n = static_cast<size_t>(length), count = static_cast<size_t>(pixels);
    first.resize(n);
    second.resize(n);
    weight.resize(n);
    lowest.resize(n);
    highest.resize(n);
    alone_from.assign(count, 0);
    alone_to.assign(count, 0);
    edge.assign(count, -1);
    mixes = false;
    for (size_t i = 0; i < n; ++i) {
        // Twice the length times the centre of pixel i in the enlarged picture.
        const long centre = std::max(0L, (2 * static_cast<long>(i) + 1) * enlarged - length);
        const long j = centre / (2 * length);
        first[i] = static_cast<int>(j / factor);
        second[i] = static_cast<int>(std::min(j + 1, enlarged - 1) / factor);
        weight[i] =
            first[i] == second[i] ? 0 : static_cast<int>(((centre % (2 * length)) * 256 + length) / (2 * length));
        lowest[i] = weight[i] == 256 ? second[i] : first[i];
        highest[i] = weight[i] == 0 ? first[i] : second[i];
        const size_t k = static_cast<size_t>(first[i]);
        if (weight[i]) {
            edge[k] = static_cast<int>(i);
            mixes = true;
        } else {
            if (alone_to[k] == 0) alone_from[k] = static_cast<int>(i);
            alone_to[k] = static_cast<int>(i) + 1;
        }
    }
}

void Scaler::Axis::cover(int from, int to, int& lo, int& hi) const {
    lo = static_cast<int>(std::lower_bound(highest.begin(), highest.end(), from) - highest.begin());
    hi = static_cast<int>(std::lower_bound(lowest.begin(), lowest.end(), to) - lowest.begin());
}

void Scaler::lay_out(int view_w, int view_h, int width, int height, bool integer, const std::array<uint32_t, 16>& lut) {
    view_w_ = view_w;
    lut_ = lut;
    // The area has the monitor's proportions, or for whole factors the screen's own; a
    // destination too small for even one whole factor gets the screen shrunk to fit.
    const Size shape = integer ? Size{view_w, view_h} : monitor_size(view_w);
    const int across = shape.width, down = shape.height;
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
    shows_from_.resize(static_cast<size_t>(view_w) + 1);
    shows_to_.resize(static_cast<size_t>(view_w) + 1);
    for (int j = 0; j <= view_w; ++j)
        columns_.cover(j, j, shows_from_[static_cast<size_t>(j)], shows_to_[static_cast<size_t>(j)]);
    for (std::vector<uint8_t>& r : text_rows_) r.resize(static_cast<size_t>(view_w));
    for (std::vector<uint32_t>& r : spare_) r.resize(static_cast<size_t>(w));
    changes_.resize(static_cast<size_t>(view_w));
}

inline void Scaler::mix_column(const uint8_t* c, uint32_t* out, int j, const Part& p) const {
    const int at = columns_.edge[static_cast<size_t>(j)] - p.x0;
    if (at < 0 || at >= p.x1 - p.x0) return;
    const int a = c[j] & 15, b = c[j + 1] & 15;
    out[at] = a == b ? shown_[static_cast<size_t>(a)]
                     : mix(shown_[static_cast<size_t>(a)], shown_[static_cast<size_t>(b)],
                           columns_.weight[static_cast<size_t>(p.x0 + at)]);
}

void Scaler::scale_across(const uint8_t* c, uint32_t* __restrict out, const Part& p) const {
    const uint32_t* lut = shown_.data();
    const int* first = columns_.first.data() + p.x0;
    const int n = p.x1 - p.x0;
    for (int i = 0; i < n; ++i) out[i] = lut[c[first[i]] & 15];
    if (!columns_.mixes) return;
    for (int j = p.from; j + 1 < p.to; ++j)
        if (c[j] != c[j + 1]) mix_column(c, out, j, p);
}

void Scaler::rescale(const uint8_t* c, uint32_t* __restrict out, const Part& p) const {
    const uint32_t* lut = shown_.data();
    const int *alone_from = columns_.alone_from.data(), *alone_to = columns_.alone_to.data();
    const int n = p.x1 - p.x0;
    for (size_t k = 0; k < change_count_; ++k) {
        const int j = changes_[k];
        const uint32_t v = lut[c[j] & 15];
        for (int i = std::max(alone_from[j] - p.x0, 0), to = std::min(alone_to[j] - p.x0, n); i < to; ++i) out[i] = v;
        if (!columns_.mixes) continue;
        if (j > 0 && (k == 0 || changes_[k - 1] != j - 1))
            mix_column(c, out, j - 1, p);  // unless mixed with the change before
        mix_column(c, out, j, p);
    }
}

void Scaler::find_changes(const uint8_t* above, const uint8_t* c, const Part& p) {
    int* changes = changes_.data();
    size_t count = 0;
    int j = p.from;
    for (; j + 8 <= p.to; j += 8) {
        const uint64_t a = eight(above + j), b = eight(c + j);
        if (a == b) continue;
        // One bit for each of the eight columns that differs, the first column lowest.
        for (unsigned m = static_cast<unsigned>((differing(a, b) * 0x0102040810204080ull) >> 56); m; m &= m - 1)
            changes[count++] = j + std::countr_zero(m);
    }
    for (; j < p.to; ++j)
        if (above[j] != c[j]) changes[count++] = j;
    change_count_ = count;
}

// Where the two screen rows are the same, so are their scaled pixels and the mix of them: that
// is a copy, and only the area's columns showing a screen column where they differ are mixed.
void Scaler::mix_row(const uint32_t* upper, const uint32_t* lower, int y, const Part& p) const {
    uint32_t* dst = p.origin + y * p.pitch;
    const int weight = rows_.weight[static_cast<size_t>(y)];
    const int n = p.x1 - p.x0;
    std::memcpy(dst, upper, static_cast<size_t>(n) * sizeof *dst);
    // The columns showing the changed screen columns, in runs that are mixed four columns at a
    // time as far as the drawing goes: beyond a run the two rows are the same, and so is their mix.
    int from = 0, to = 0;
    const auto flush = [&] {
        if (from < to)
            mix_rows(dst + from, upper + from, lower + from,
                     static_cast<size_t>(std::min((to - from + 3) / 4 * 4, n - from)), weight);
    };
    for (size_t k = 0; k < change_count_; ++k) {
        const size_t j = static_cast<size_t>(changes_[k]);
        const int lo = std::max(shows_from_[j] - p.x0, 0), hi = std::min(shows_to_[j + 1] - p.x0, n);
        if (lo > to) {
            flush();
            from = lo;
        }
        to = std::max(to, hi);
    }
    flush();
}

// Screen row by screen row, each scaled across once (mostly as a copy of the row above) into the
// first of the drawing's rows that shows it alone, and copied from there to the others; the row
// mixing it with the row above, if the drawing has it, made from the two.
Rect Scaler::draw(const Screen& s, const Rect& r, uint32_t* out, ptrdiff_t pitch) {
    int x0, x1, y0, y1;
    columns_.cover(r.x0, r.x1, x0, x1);
    rows_.cover(r.y0, r.y1, y0, y1);
    if (x0 >= x1 || y0 >= y1) return {area_.x0 + x0, area_.y0 + y0, area_.x0 + x0, area_.y0 + y0};
    const Part p{columns_.first[static_cast<size_t>(x0)],
                 columns_.second[static_cast<size_t>(x1 - 1)] + 1,
                 x0,
                 x1,
                 out + static_cast<ptrdiff_t>(area_.y0) * pitch + area_.x0 + x0,
                 pitch};
    const size_t n = static_cast<size_t>(x1 - x0);
    for (size_t i = 0; i < 16; ++i)
        shown_[i] = lut_[s.mode == Mode::text ? i : static_cast<size_t>(s.colour_of(static_cast<int>(i)))];
    const uint32_t* above = nullptr;  // the row above scaled, and its pixel values
    const uint8_t* above_values = nullptr;
    for (int y = rows_.first[static_cast<size_t>(y0)], last = rows_.second[static_cast<size_t>(y1 - 1)]; y <= last;
         ++y) {
        const size_t k = static_cast<size_t>(y), slot = k % 2;
        const uint8_t* values = text_rows_[slot].data();
        if (s.mode == Mode::graphics)
            values = &s.pixels[k * static_cast<size_t>(s.width)];
        else
            render_colours(s, Rect{p.from, y, p.to, y + 1}, text_rows_[slot].data() + p.from, view_w_);
        const int top = std::max(rows_.alone_from[k], y0), bottom = std::min(rows_.alone_to[k], y1);
        uint32_t* scaled = top < bottom ? p.origin + top * pitch : spare_[slot].data();
        if (above) {
            find_changes(above_values, values, p);
            std::memcpy(scaled, above, n * sizeof *scaled);
            rescale(values, scaled, p);
            if (const int m = rows_.edge[k - 1]; m >= y0 && m < y1) mix_row(above, scaled, m, p);
        } else {
            scale_across(values, scaled, p);
        }
        for (int i = top + 1; i < bottom; ++i) std::memcpy(p.origin + i * pitch, scaled, n * sizeof *scaled);
        above = scaled;
        above_values = values;
    }
    return {area_.x0 + x0, area_.y0 + y0, area_.x0 + x1, area_.y0 + y1};
}

}  // namespace dravenok
