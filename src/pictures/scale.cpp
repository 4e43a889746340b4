// Scaling the screen into a window's pixels: a screen row is converted once and scaled across
// once (nearest neighbour, then the few columns that mix two) into the first destination row
// that shows it alone, as a copy of the row above where the two are the same, and copied from
// there to the others; a row on an edge is a copy too, mixed only where its two rows differ.
#include "pictures/scale.h"

#include <algorithm>
#include <bit>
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

// Eight colour numbers as one word, to see at once whether they are eight others.
inline uint64_t eight(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Of two such words, one bit for each byte that differs (bit 0 of that byte, in the order of the
// bytes in memory from the lowest). Colour numbers have 4 bits.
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
    lowest.resize(static_cast<size_t>(length));
    highest.resize(static_cast<size_t>(length));
    for (long i = 0; i < length; ++i) {
        // Twice the length times the centre of pixel i in the enlarged picture.
        const long centre = std::max(0L, (2 * i + 1) * enlarged - length);
        const long j = centre / (2 * length);
        first[i] = static_cast<int>(j / factor);
        second[i] = static_cast<int>(std::min(j + 1, enlarged - 1) / factor);
        weight[i] = first[i] == second[i] ? 0 : static_cast<int>(((centre % (2 * length)) * 256 + length) / (2 * length));
        lowest[i] = weight[i] == 256 ? second[i] : first[i];
        highest[i] = weight[i] == 0 ? first[i] : second[i];
    }
}

void Scaler::Axis::cover(int from, int to, int& lo, int& hi) const {
    lo = static_cast<int>(std::lower_bound(highest.begin(), highest.end(), from) - highest.begin());
    hi = static_cast<int>(std::lower_bound(lowest.begin(), lowest.end(), to) - lowest.begin());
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
    shows_from_.resize(static_cast<size_t>(view_w) + 1);
    shows_to_.resize(static_cast<size_t>(view_w) + 1);
    for (int j = 0; j <= view_w; ++j) columns_.cover(j, j, shows_from_[static_cast<size_t>(j)], shows_to_[static_cast<size_t>(j)]);
    alone_from_.assign(static_cast<size_t>(view_h), 0);
    alone_to_.assign(static_cast<size_t>(view_h), 0);
    for (int i = h - 1; i >= 0; --i)
        if (!rows_.weight[static_cast<size_t>(i)]) {
            const size_t k = static_cast<size_t>(rows_.first[static_cast<size_t>(i)]);
            if (alone_to_[k] == 0) alone_to_[k] = i + 1;
            alone_from_[k] = i;
        }
    for (std::vector<uint8_t>& r : colours_) r.resize(static_cast<size_t>(view_w));
    for (std::vector<uint32_t>& r : spare_) r.resize(static_cast<size_t>(w));
    spans_.resize(static_cast<size_t>(view_w));
}

void Scaler::scale_across(const uint8_t* c, uint32_t* __restrict out, const std::pair<int, int>* spans, size_t count,
                          const Part& p) const {
    const uint32_t* lut = lut_.data();
    const int *first = columns_.first.data() + p.x0, *blend = edge_blend_.data();
    const int* weight = columns_.weight.data() + p.x0;
    const int x0 = p.x0;
    for (size_t k = 0; k < count; ++k) {
        const int lo = spans[k].first, hi = spans[k].second;
        for (int i = lo; i < hi; ++i) out[i] = lut[c[first[i]]];
        if (!mixes_) continue;
        // Only where two neighbours differ (a few places in a picture) is a mix not their colour.
        for (int j = first[lo], last = first[hi - 1]; j <= last; ++j) {
            const int at = blend[j] - x0;
            if (at >= lo && at < hi && c[j] != c[j + 1]) out[at] = mix(lut[c[j]], lut[c[j + 1]], weight[at]);
        }
    }
}

void Scaler::find_spans(size_t a, size_t b, int y, const Part& p) {
    const uint8_t *ca = colours_[a].data(), *cb = colours_[b].data();
    const int *shows_from = shows_from_.data(), *shows_to = shows_to_.data();
    std::pair<int, int>* spans = spans_.data();
    size_t count = 0;
    // Runs of differing columns a few equal ones apart are one: redrawing or mixing the pixels
    // between them again costs less than another span.
    constexpr int apart = 3;
    int from = 0, to = -apart;  // the run so far
    const auto close = [&] {
        const int lo = std::max(shows_from[from], p.x0) - p.x0, hi = std::min(shows_to[to], p.x1) - p.x0;
        if (lo < hi) spans[count++] = {lo, hi};
    };
    const auto add = [&](int j, int k) {
        if (j - to >= apart) {
            if (to > from) close();
            from = j;
        }
        to = k;
    };
    int j = p.from;
    for (; j + 8 <= p.to; j += 8) {
        // One bit for each of the eight columns that differs, the first column lowest.
        unsigned m = static_cast<unsigned>((differing(eight(ca + j), eight(cb + j)) * 0x0102040810204080ull) >> 56);
        while (m) {
            const int first = std::countr_zero(m), end = first + std::countr_one(m >> first);
            add(j + first, j + end);
            m &= ~0u << end;
        }
    }
    for (; j < p.to; ++j)
        if (ca[j] != cb[j]) add(j, j + 1);
    if (to > from) close();
    span_count_ = count;
    spans_of_ = y;
}

// A screen row is mostly the same as the one above: where it is, so are its pixels across.
size_t Scaler::row(const Screen& s, int y, int keep, const Part& p) {
    for (size_t i = 0; i < 2; ++i)
        if (scaled_y_[i] == y) return i;
    const size_t slot = scaled_y_[0] == keep ? 1 : scaled_y_[1] == keep ? 0 : scaled_y_[0] == y - 1 ? 1 : 0, other = 1 - slot;
    uint8_t* c = colours_[slot].data();
    render_colours(s, Rect{p.from, y, p.to, y + 1}, c + p.from, view_w_);
    const int top = std::max(alone_from_[static_cast<size_t>(y)], p.y0), bottom = std::min(alone_to_[static_cast<size_t>(y)], p.y1);
    uint32_t* out = top < bottom ? p.origin + top * p.pitch : spare_[slot].data();
    if (scaled_y_[other] == y - 1 && y > 0) {
        find_spans(other, slot, y, p);
        std::memcpy(out, scaled_[other], static_cast<size_t>(p.x1 - p.x0) * sizeof *out);
        scale_across(c, out, spans_.data(), span_count_, p);
    } else {
        const std::pair<int, int> all{0, p.x1 - p.x0};
        scale_across(c, out, &all, 1, p);
    }
    scaled_[slot] = out;
    scaled_y_[slot] = y;
    return slot;
}

// Where the two screen rows are the same, so are their scaled pixels and the mix of them: that
// is a copy, and only the area's columns showing a screen column where they differ are mixed.
void Scaler::mix_row(size_t a, size_t b, int y, const Part& p) {
    if (spans_of_ != scaled_y_[b]) find_spans(a, b, scaled_y_[b], p);
    uint32_t* dst = p.origin + y * p.pitch;
    const uint32_t *upper = scaled_[a], *lower = scaled_[b];
    const int weight = rows_.weight[static_cast<size_t>(y)];
    const int n = p.x1 - p.x0;
    std::memcpy(dst, upper, static_cast<size_t>(n) * sizeof *dst);
    // Four columns at a time, as far as the drawing goes: beyond a span the two rows' pixels are
    // the same, and so is their mix.
    for (size_t k = 0; k < span_count_; ++k) {
        const auto [lo, hi] = spans_[k];
        mix_rows(dst + lo, upper + lo, lower + lo, static_cast<size_t>(std::min((hi - lo + 3) / 4 * 4, n - lo)), weight);
    }
}

Rect Scaler::draw(const Screen& s, const Rect& r, uint32_t* out, ptrdiff_t pitch) {
    int x0, x1, y0, y1;
    columns_.cover(r.x0, r.x1, x0, x1);
    rows_.cover(r.y0, r.y1, y0, y1);
    if (x0 >= x1 || y0 >= y1) return {area_.x0 + x0, area_.y0 + y0, area_.x0 + x0, area_.y0 + y0};
    const Part p{columns_.first[static_cast<size_t>(x0)], columns_.second[static_cast<size_t>(x1 - 1)] + 1, x0, x1, y0, y1,
                 out + static_cast<ptrdiff_t>(area_.y0) * pitch + area_.x0 + x0, pitch};
    const size_t n = static_cast<size_t>(x1 - x0);
    scaled_y_ = {-1, -1};
    spans_of_ = -1;
    for (int y = y0; y < y1; ++y) {
        const int first = rows_.first[static_cast<size_t>(y)], second = rows_.second[static_cast<size_t>(y)];
        if (rows_.weight[static_cast<size_t>(y)]) {
            const size_t a = row(s, first, second, p);
            mix_row(a, row(s, second, first, p), y, p);
            continue;
        }
        uint32_t* dst = p.origin + y * pitch;
        if (const uint32_t* shown = scaled_[row(s, first, second, p)]; shown != dst) std::memcpy(dst, shown, n * sizeof *dst);
    }
    return {area_.x0 + x0, area_.y0 + y0, area_.x0 + x1, area_.y0 + y1};
}

}  // namespace dravenok
