// The screen recorder. Every frame is encoded into memory and committed to the file (or, in a
// build without files, to the recording's own memory) with the trailer after it: first its
// bytes after the first one and a new trailer, past the old trailer, then its first byte over
// the old trailer. Until that single byte lands the file ends at the old trailer (what follows
// it is never read), so the file is a complete GIF at every moment, also when the process is
// killed or the disk fills up.
// Delays and disposals are decided by the next frame: they are patched in place (pwrite).
#include "pictures/record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "pictures/folder.h"
#include "pictures/gif.h"
#include "pictures/render.h"
#include "system/clock.h"
#include "system/files.h"
#include "system/report.h"

namespace dravenok {
namespace {

constexpr int min_delay_cs = 2;  // the shortest delay browsers play as it is
constexpr int max_delay_cs = 500;
constexpr int provisional_cs = 20;  // a last frame's delay until the next frame or the end decides it

// The time from `then` to `now` in hundredths of a second, rounded, within the bounds.
int delay_cs_between(long long then, long long now) {
    const long long cs = (now - then + 5000000) / 10000000;
    return static_cast<int>(cs < min_delay_cs ? min_delay_cs : cs > max_delay_cs ? max_delay_cs : cs);
}

// What the fatal-signal handler reads: lock-free atomics only.
struct Shared {
    char path[4096] = "";  // the file, removed when no frame made it in
    std::atomic<int> fd{-1};
    std::atomic<int> fixed_cs{0};
    std::atomic<long long> last_frame{-1};  // file offset of the last frame
    std::atomic<long long> last_time{0};
};
static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
Shared shared;

struct Recording {
    std::string path;  // the file, or the name of a recording in memory
    int fd = -1;
    bool in_memory = false;
    std::vector<uint8_t> memory;  // a recording in memory: its bytes
    int fixed_cs = 0;             // every frame's delay, or 0 for the real time between frames
    off_t end = 0;                // the file's length; its last byte is the trailer
    off_t last_frame = -1;        // where the last frame starts (its graphic control extension)
    long long last_time = 0;
    int frames = 0;
    // The canvas as the last frame left it, and as it was under the last frame (what a
    // restore-previous disposal of that frame goes back to), each record_width x record_height.
    // They differ only inside `last`, the last frame's rectangle.
    std::vector<uint8_t> canvas, under;
    Rect last;
    // The screen's view the last frame showed: another mode or size is a new picture whole.
    Mode mode = Mode::text;
    int view_w = 0, view_h = 0;
    // The new frame inside `fresh_at`, the canvas's rectangle showing the screen's changed
    // one; outside it the frame is the canvas as it is.
    Rect fresh_at;
    std::vector<uint8_t> fresh;
    std::vector<uint8_t> view, part, bytes;  // working space, kept between frames
};
Recording rec;

// Writes the bytes at `at` of the recording's file or memory.
bool write_at(const uint8_t* data, size_t size, off_t at) {
    if (rec.in_memory) {
        const size_t end = static_cast<size_t>(at) + size;
        if (rec.memory.size() < end) rec.memory.resize(end);
        std::memcpy(rec.memory.data() + at, data, size);
        return true;
    }
    while (size) {
        const ssize_t n = pwrite(rec.fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;  // no progress and no reason: reported as an I/O error
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// Closes the file, removing it when it holds no frame: a GIF of a header alone is no picture.
// A recording in memory without a frame is emptied.
void close_recording() {
    shared.fd = -1;
    if (rec.fd >= 0 && rec.frames == 0) unlink(rec.path.c_str());
    if (rec.fd >= 0) close(rec.fd);
    if (rec.in_memory && rec.frames == 0) rec.memory.clear();
    rec.fd = -1;
    rec.in_memory = false;
    rec.path.clear();
}

void fail(const char* reason) {
    if (rec.frames == 0)
        report("dravenok: cannot record to %s: %s", rec.path.c_str(), reason);
    else
        report("dravenok: recording to %s stopped: %s", rec.path.c_str(), reason);
    note_failed_output();
    close_recording();
}

// Appends `bytes` (a frame, without trailer) to the file as described at the top.
bool commit(std::vector<uint8_t>& bytes) {
    bytes.push_back(';');
    const off_t at = rec.end - 1;
    if (!write_at(bytes.data() + 1, bytes.size() - 1, at + 1) || !write_at(bytes.data(), 1, at)) {
        const int error = errno;
        if (ftruncate(rec.fd, rec.end) != 0) {}  // only tidies: the old trailer still ends the GIF
        errno = error;
        return false;
    }
    rec.end = at + static_cast<off_t>(bytes.size());
    return true;
}

// A recording that cannot start says why once; a file it made or emptied goes again
// (close_recording), since it holds no frame.
bool refuse(const std::string& path, const char* reason) {
    refuse_output("the recording", "cannot record to", path.c_str(), reason);
    close_recording();
    return false;
}

// Begins the recording into the file rec.fd or into memory (rec.in_memory), whichever is set.
bool begin(const std::string& path, int delay_ms) {
    rec.path = path;
    rec.frames = 0;
    std::snprintf(shared.path, sizeof shared.path, "%s", path.c_str());  // any path that opens fits
    rec.bytes.clear();
    if (!append_gif_header(record_width, record_height, rec.bytes)) return refuse(path, "the GIF encoder failed");
    rec.bytes.push_back(';');
    if (!write_at(rec.bytes.data(), rec.bytes.size(), 0)) return refuse(path, std::strerror(errno));
    rec.end = static_cast<off_t>(rec.bytes.size());
    rec.fixed_cs = (delay_ms + 5) / 10;
    rec.last_frame = -1;
    rec.last = {};
    rec.canvas.assign(static_cast<size_t>(record_width) * record_height, 0);
    rec.under = rec.canvas;
    shared.fixed_cs = rec.fixed_cs;
    shared.last_frame = -1;
    shared.fd = rec.fd;
    return true;
}

// Begins the recording into an opened file.
bool begin(const std::string& path, const Opened& file, int delay_ms) {
    if (file.fd < 0) return refuse(path, file.reason);
    rec.fd = file.fd;
    return begin(path, delay_ms);
}

// The canvas's rectangle that shows the screen's rectangle `r` (the canvas rows and columns
// whose source rows and columns lie in it).
Rect on_canvas(const Rect& r, int w, int h) {
    const auto first = [](int at, int canvas, int size) { return (at * canvas + size - 1) / size; };
    return {first(r.x0, record_width, w), first(r.y0, record_height, h), first(r.x1, record_width, w),
            first(r.y1, record_height, h)};
}

// The screen's changed rectangle stretched onto the canvas's 640x480 by whole rows (and
// columns, were it narrower) into rec.fresh: all of it for the first frame and after a change
// of mode or size. The run clears the changed rectangle only after the frame.
void take_frame(const Screen& s) {
    const int w = s.view_width(), h = s.view_height();
    Rect src{std::max(s.dirty.x0, 0), std::max(s.dirty.y0, 0), std::min(s.dirty.x1, w), std::min(s.dirty.y1, h)};
    if (rec.frames == 0 || s.mode != rec.mode || w != rec.view_w || h != rec.view_h) src = Rect{0, 0, w, h};
    rec.mode = s.mode;
    rec.view_w = w;
    rec.view_h = h;
    if (src.empty()) {
        rec.fresh_at = {};
        return;
    }
    const Rect at = on_canvas(src, w, h);
    const int sw = src.x1 - src.x0, fw = at.x1 - at.x0;
    rec.view.resize(static_cast<size_t>(sw) * (src.y1 - src.y0));
    render_colours(s, src, rec.view.data(), sw);
    rec.fresh.resize(static_cast<size_t>(fw) * (at.y1 - at.y0));
    for (int y = at.y0; y < at.y1; ++y) {
        const uint8_t* from = &rec.view[static_cast<size_t>(y * h / record_height - src.y0) * sw];
        uint8_t* to = &rec.fresh[static_cast<size_t>(y - at.y0) * fw];
        if (w == record_width) {
            std::memcpy(to, from, static_cast<size_t>(fw));
        } else {
            for (int x = at.x0; x < at.x1; ++x) to[x - at.x0] = from[x * w / record_width - src.x0];
        }
    }
    rec.fresh_at = at;
}

// The new frame's pixels x0 to x1 of canvas row y (inside the canvas) into `out`.
void frame_row(int y, int x0, int x1, uint8_t* out) {
    std::memcpy(out, &rec.canvas[static_cast<size_t>(y) * record_width + x0], static_cast<size_t>(x1 - x0));
    const Rect& f = rec.fresh_at;
    if (y < f.y0 || y >= f.y1) return;
    const int a = std::max(x0, f.x0), b = std::min(x1, f.x1);
    if (a < b)
        std::memcpy(out + (a - x0), &rec.fresh[static_cast<size_t>(y - f.y0) * (f.x1 - f.x0) + (a - f.x0)],
                    static_cast<size_t>(b - a));
}

// The first and the last place where the n bytes of a and b differ, 8 at a time; n when none.
int first_difference(const uint8_t* a, const uint8_t* b, int n) {
    int i = 0;
    for (uint64_t x, y; i + 8 <= n; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return i + __builtin_ctzll(x ^ y) / 8;
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}
int last_difference(const uint8_t* a, const uint8_t* b, int n) {
    int i = n;
    for (uint64_t x, y; i >= 8; i -= 8) {
        std::memcpy(&x, a + i - 8, 8);
        std::memcpy(&y, b + i - 8, 8);
        if (x != y) return i - 1 - __builtin_clzll(x ^ y) / 8;
    }
    while (i > 0 && a[i - 1] == b[i - 1]) --i;
    return i > 0 ? i - 1 : n;
}

// Where the new frame differs from `base` inside `within`, as the smallest rectangle: row by
// row, the frame's new pixels against `base` inside rec.fresh_at, the canvas beside it.
Rect changes_from(const std::vector<uint8_t>& base, const Rect& within) {
    Rect r{record_width, record_height, 0, 0};
    const Rect& f = rec.fresh_at;
    for (int y = within.y0; y < within.y1; ++y) {
        const uint8_t* b = &base[static_cast<size_t>(y) * record_width];
        const uint8_t* c = &rec.canvas[static_cast<size_t>(y) * record_width];
        // The row in three parts: the canvas, the new pixels, the canvas.
        struct Part {
            const uint8_t* frame;  // the pixel at x0
            int x0, x1;
        } parts[3] = {{c + within.x0, within.x0, within.x1}, {c, within.x1, within.x1}, {c, within.x1, within.x1}};
        if (y >= f.y0 && y < f.y1) {
            parts[0].x1 = f.x0;
            parts[1] = {&rec.fresh[static_cast<size_t>(y - f.y0) * (f.x1 - f.x0)], f.x0, f.x1};
            parts[2] = {c + f.x1, f.x1, within.x1};
        }
        int x0 = -1, x1 = -1;
        for (const Part& p : parts) {
            const int n = p.x1 - p.x0, at = n > 0 ? first_difference(p.frame, b + p.x0, n) : n;
            if (at < n) {
                x0 = p.x0 + at;
                break;
            }
        }
        if (x0 < 0) continue;
        for (int k = 2; k >= 0 && x1 < 0; --k) {
            const Part& p = parts[k];
            const int n = p.x1 - p.x0, at = n > 0 ? last_difference(p.frame, b + p.x0, n) : n;
            if (at < n) x1 = p.x0 + at + 1;
        }
        r = {std::min(r.x0, x0), std::min(r.y0, y), std::max(r.x1, x1), y + 1};
    }
    return r;
}

Rect hull(Rect a, const Rect& b) {
    a.add(b);
    return a;
}

long area(const Rect& r) { return r.empty() ? 0 : static_cast<long>(r.x1 - r.x0) * (r.y1 - r.y0); }

// Encodes the part `r` of the frame into rec.bytes. (Unchanged pixels inside it made
// transparent gave no smaller frames here: what stays is mostly a plain background, as long a
// run in its own colour as in a transparent one.)
bool encode(const Rect& r, int delay_cs) {
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    rec.part.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) frame_row(r.y0 + y, r.x0, r.x1, &rec.part[static_cast<size_t>(y) * w]);
    rec.bytes.clear();
    return append_gif_frame(GifFrame{rec.part.data(), r.x0, r.y0, w, h, delay_cs, Disposal::keep}, rec.bytes);
}

// The canvas made the new frame: its pixels put where they are new.
void put_fresh() {
    const Rect& f = rec.fresh_at;
    const int fw = f.x1 - f.x0;
    for (int y = f.y0; y < f.y1; ++y)
        std::memcpy(&rec.canvas[static_cast<size_t>(y) * record_width + f.x0],
                    &rec.fresh[static_cast<size_t>(y - f.y0) * fw], static_cast<size_t>(fw));
}

// Sets the last frame's disposal and delay in the file.
bool patch_last(Disposal disposal, int delay_cs) {
    const uint8_t bytes[3] = {gce_packed_byte(disposal), static_cast<uint8_t>(delay_cs),
                              static_cast<uint8_t>(delay_cs >> 8)};
    return write_at(bytes, sizeof bytes, rec.last_frame + gce_packed);
}

}  // namespace

bool start_recording(const std::string& path, int delay_ms) {
    stop_recording();
    return begin(path, open_output(AT_FDCWD, path.c_str(), Output::file, true), delay_ms);
}

std::string start_numbered_recording(const std::string& dir, int delay_ms) {
    stop_recording();
    const std::string base = dir.empty() ? "." : dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
    std::string path;
    const Opened file = create_numbered(base, "gif", path);
    if (file.error == EEXIST) {
        report("dravenok: no free name for a recording in %s", base.c_str());
        note_failed_output();
        return {};
    }
    return begin(path, file, delay_ms) ? path : std::string();
}

bool start_recording_in_memory(const std::string& name, int delay_ms) {
    stop_recording();
    rec.memory.clear();
    rec.in_memory = true;
    return begin(name, delay_ms);
}

std::vector<uint8_t> take_recording_in_memory() {
    return rec.in_memory ? std::vector<uint8_t>{} : std::exchange(rec.memory, {});
}

bool recording() { return rec.fd >= 0 || rec.in_memory; }

void record_frame(const Screen& s) {
    if (!recording()) return;
    const long long now = monotonic_ns();
    take_frame(s);
    const int delay = rec.fixed_cs ? rec.fixed_cs : provisional_cs;
    bool restore = false;
    bool ok;
    Rect r{0, 0, record_width, record_height};
    if (rec.frames == 0) {
        ok = encode(r, delay);
    } else {
        // The frame goes over the canvas the last frame left, or, when less has changed from
        // it, over the one under the last frame (back from the help screen to the picture).
        // It differs from the first only where the screen changed, from the second there or
        // where the last frame drew.
        r = changes_from(rec.canvas, rec.fresh_at);
        if (rec.frames >= 2 && !r.empty()) {
            const Rect back = changes_from(rec.under, hull(rec.last, rec.fresh_at));
            restore = area(back) < area(r);
            if (restore) r = back;
        }
        if (r.empty()) r = Rect{0, 0, 1, 1};  // nothing changed: one pixel as it was
        if (!patch_last(restore ? Disposal::restore_previous : Disposal::keep,
                        rec.fixed_cs ? rec.fixed_cs : delay_cs_between(rec.last_time, now)))
            return fail(std::strerror(errno));
        ok = encode(r, delay);
    }
    if (!ok || rec.bytes.size() < 8 || rec.bytes[0] != 0x21 || rec.bytes[1] != 0xF9 || rec.bytes[2] != 4)
        return fail("the GIF encoder failed");
    const off_t start = rec.end - 1;
    if (!commit(rec.bytes)) return fail(std::strerror(errno));
    rec.last_frame = start;
    rec.last_time = now;
    shared.last_frame = start;
    shared.last_time = now;
    ++rec.frames;
    // After a restore the canvas under this frame is the one under the last: `under` stays.
    // Otherwise it is the last canvas, and the one under the last frame, which differed from
    // that only inside the last frame, becomes the canvas.
    if (!restore) {
        rec.under.swap(rec.canvas);
        for (int y = rec.last.y0; y < rec.last.y1; ++y) {
            const size_t at = static_cast<size_t>(y) * record_width + rec.last.x0;
            std::memcpy(&rec.canvas[at], &rec.under[at], static_cast<size_t>(rec.last.x1 - rec.last.x0));
        }
    }
    put_fresh();
    rec.last = r;
}

void stop_recording() {
    if (!recording()) return;
    if (!rec.fixed_cs && rec.last_frame >= 0 &&
        !patch_last(Disposal::keep, delay_cs_between(rec.last_time, monotonic_ns())))
        return fail(std::strerror(errno));
    close_recording();
}

void finish_recording_from_signal() {
    const int fd = shared.fd;
    const long long at = shared.last_frame;
    if (fd >= 0 && at < 0) unlink(shared.path);
    if (fd < 0 || at < 0 || shared.fixed_cs) return;
    const int cs = delay_cs_between(shared.last_time, monotonic_ns());
    const uint8_t delay[2] = {static_cast<uint8_t>(cs), static_cast<uint8_t>(cs >> 8)};
    if (pwrite(fd, delay, sizeof delay, static_cast<off_t>(at + gce_delay)) != sizeof delay) {}
}

}  // namespace dravenok
