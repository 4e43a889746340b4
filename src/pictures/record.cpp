// The screen recorder. Every frame is encoded into memory and committed to the file with the
// trailer after it: first its bytes after the first one and a new trailer, past the old
// trailer, then its first byte over the old trailer. Until that single byte lands the file
// ends at the old trailer (what follows it is never read), so the file is a complete GIF at
// every moment, also when the process is killed or the disk fills up.
// Delays and disposals are decided by the next frame: they are patched in place (pwrite).
#include "pictures/record.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "pictures/folder.h"
#include "pictures/gif.h"
#include "pictures/render.h"
#include "pc/runtime.h"

namespace dravenok {
namespace {

constexpr int min_delay_cs = 2;      // the shortest delay browsers play as it is
constexpr int max_delay_cs = 500;
constexpr int provisional_cs = 20;   // a last frame's delay until the next frame or the end decides it

// The time from `then` to `now` in hundredths of a second, rounded, within the bounds.
int delay_cs_between(long long then, long long now) {
    const long long cs = (now - then + 5000000) / 10000000;
    return static_cast<int>(cs < min_delay_cs ? min_delay_cs : cs > max_delay_cs ? max_delay_cs : cs);
}

// What the fatal-signal handler reads: lock-free atomics only.
struct Shared {
    std::atomic<int> fd{-1};
    std::atomic<int> fixed_cs{0};
    std::atomic<long long> last_frame{-1};  // file offset of the last frame
    std::atomic<long long> last_time{0};
};
static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
Shared shared;

struct Recording {
    std::string path;
    int fd = -1;
    int fixed_cs = 0;          // every frame's delay, or 0 for the real time between frames
    off_t end = 0;             // the file's length; its last byte is the trailer
    off_t last_frame = -1;     // where the last frame starts (its graphic control extension)
    long long last_time = 0;
    int frames = 0;
    // The canvas as the last frame left it, and as it was under the last frame (what a
    // restore-previous disposal of that frame goes back to), each record_width x record_height.
    std::vector<uint8_t> canvas, under;
    std::vector<uint8_t> view, frame, part, bytes;  // working space, kept between frames
};
Recording rec;

bool write_at(int fd, const uint8_t* data, size_t size, off_t at) {
    while (size) {
        const ssize_t n = pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;  // no progress and no reason: reported as an I/O error
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

void close_recording() {
    shared.fd = -1;
    if (rec.fd >= 0) close(rec.fd);
    rec.fd = -1;
    rec.path.clear();
}

void fail(const char* reason) {
    report("dravenok: recording to %s stopped: %s", rec.path.c_str(), reason);
    close_recording();
}

// Appends `bytes` (a frame, without trailer) to the file as described at the top.
bool commit(std::vector<uint8_t>& bytes) {
    bytes.push_back(';');
    const off_t at = rec.end - 1;
    if (!write_at(rec.fd, bytes.data() + 1, bytes.size() - 1, at + 1) || !write_at(rec.fd, bytes.data(), 1, at)) {
        const int error = errno;
        if (ftruncate(rec.fd, rec.end) != 0) {}  // only tidies: the old trailer still ends the GIF
        errno = error;
        return false;
    }
    rec.end = at + static_cast<off_t>(bytes.size());
    return true;
}

bool begin(const std::string& path, int fd, int delay_ms) {
    if (fd < 0) {
        report("dravenok: cannot record to %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    rec.path = path;
    rec.fd = fd;
    rec.bytes.clear();
    if (!append_gif_header(record_width, record_height, rec.bytes)) {
        report("dravenok: cannot record to %s: the GIF encoder failed", path.c_str());
        close_recording();
        return false;
    }
    rec.bytes.push_back(';');
    if (!write_at(fd, rec.bytes.data(), rec.bytes.size(), 0)) {
        report("dravenok: cannot record to %s: %s", path.c_str(), std::strerror(errno));
        close_recording();
        return false;
    }
    rec.end = static_cast<off_t>(rec.bytes.size());
    rec.fixed_cs = (delay_ms + 5) / 10;
    rec.last_frame = -1;
    rec.frames = 0;
    rec.canvas.assign(static_cast<size_t>(record_width) * record_height, 0);
    rec.under = rec.canvas;
    rec.frame = rec.canvas;
    shared.fixed_cs = rec.fixed_cs;
    shared.last_frame = -1;
    shared.fd = fd;
    return true;
}

// The screen stretched onto the canvas's 640x480 by whole rows (and columns, were it narrower).
void take_frame(const Screen& s) { render_stretched(s, record_width, record_height, rec.frame.data(), rec.view); }

// The smallest rectangle holding every pixel where the frame differs from `base`.
Rect changes_from(const std::vector<uint8_t>& base) {
    Rect r{record_width, record_height, 0, 0};
    for (int y = 0; y < record_height; ++y) {
        const uint8_t* a = &rec.frame[static_cast<size_t>(y) * record_width];
        const uint8_t* b = &base[static_cast<size_t>(y) * record_width];
        if (std::memcmp(a, b, record_width) == 0) continue;
        int x0 = 0, x1 = record_width;
        while (a[x0] == b[x0]) ++x0;
        while (a[x1 - 1] == b[x1 - 1]) --x1;
        r = {std::min(r.x0, x0), std::min(r.y0, y), std::max(r.x1, x1), y + 1};
    }
    return r;
}

long area(const Rect& r) { return r.empty() ? 0 : static_cast<long>(r.x1 - r.x0) * (r.y1 - r.y0); }

// Encodes the part `r` of the frame into rec.bytes. (Unchanged pixels inside it made
// transparent gave no smaller frames here: what stays is mostly a plain background, as long a
// run in its own colour as in a transparent one.)
bool encode(const Rect& r, int delay_cs) {
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    rec.part.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(&rec.part[static_cast<size_t>(y) * w], &rec.frame[static_cast<size_t>(r.y0 + y) * record_width + r.x0],
                    static_cast<size_t>(w));
    rec.bytes.clear();
    return append_gif_frame(GifFrame{rec.part.data(), r.x0, r.y0, w, h, delay_cs, Disposal::keep}, rec.bytes);
}

// Sets the last frame's disposal and delay in the file.
bool patch_last(Disposal disposal, int delay_cs) {
    const uint8_t bytes[3] = {gce_packed_byte(disposal), static_cast<uint8_t>(delay_cs),
                              static_cast<uint8_t>(delay_cs >> 8)};
    return write_at(rec.fd, bytes, sizeof bytes, rec.last_frame + gce_packed);
}

}  // namespace

bool start_recording(const std::string& path, int delay_ms) {
    stop_recording();
    return begin(path, open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), delay_ms);
}

std::string start_numbered_recording(const std::string& dir, int delay_ms) {
    stop_recording();
    const std::string base = dir.empty() ? "." : dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
    std::string path;
    const int fd = create_numbered(base, "gif", path);
    if (fd < 0 && errno == EEXIST) {
        report("dravenok: no free name for a recording in %s", base.c_str());
        return {};
    }
    return begin(path, fd, delay_ms) ? path : std::string();
}

bool recording() { return rec.fd >= 0; }

void record_frame(const Screen& s) {
    if (rec.fd < 0) return;
    const long long now = monotonic_ns();
    take_frame(s);
    const int delay = rec.fixed_cs ? rec.fixed_cs : provisional_cs;
    bool restore = false;
    bool ok;
    if (rec.frames == 0) {
        ok = encode(Rect{0, 0, record_width, record_height}, delay);
    } else {
        // The frame goes over the canvas the last frame left, or, when less has changed from
        // it, over the one under the last frame (back from the help screen to the picture).
        Rect r = changes_from(rec.canvas);
        if (rec.frames >= 2) {
            const Rect back = changes_from(rec.under);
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
    if (!restore) rec.under.swap(rec.canvas);
    rec.canvas.swap(rec.frame);
}

void stop_recording() {
    if (rec.fd < 0) return;
    if (!rec.fixed_cs && rec.last_frame >= 0 && !patch_last(Disposal::keep, delay_cs_between(rec.last_time, monotonic_ns())))
        return fail(std::strerror(errno));
    close_recording();
}

void finish_recording_from_signal() {
    const int fd = shared.fd;
    const long long at = shared.last_frame;
    if (fd < 0 || at < 0 || shared.fixed_cs) return;
    const int cs = delay_cs_between(shared.last_time, monotonic_ns());
    const uint8_t delay[2] = {static_cast<uint8_t>(cs), static_cast<uint8_t>(cs >> 8)};
    if (pwrite(fd, delay, sizeof delay, static_cast<off_t>(at + gce_delay)) != sizeof delay) {}
}

}  // namespace dravenok
