// Snapshots and PNG files. The snapshots keep the screen as the last one wrote it, in the form
// of a PNG's image data, and bring only the screen's changed rectangle up to date: a key wait
// converts and deflates what the key changed, and little else.
#include "pictures/snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/cp437.h"
#include "pictures/png_picture.h"
#include "pc/runtime.h"
#include "pictures/render.h"

namespace dravenok {
namespace {

struct Snapshots {
    std::string dir;
    int count = 0;
    bool failed = false;
};
Snapshots snapshots;

// What one snapshot hands on to the next: the picture as written, and the buffers.
struct Kept {
    Mode mode = Mode::text;
    PngPicture picture;
    std::vector<uint8_t> colours;  // the changed rectangle's colours on their way into the picture
    std::string path, text;
};
Kept kept;

void report_failure(const std::string& path) {
    if (snapshots.failed) return;
    snapshots.failed = true;
    report("dravenok: cannot write snapshots to %s", path.c_str());
}

// A new or emptied regular file to write: never through a symbolic link, and never blocking
// on a pipe or a device that stands where the file should be.
FILE* create_file(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        if (FILE* f = fdopen(fd, "wb")) return f;
    if (fd >= 0) close(fd);
    return nullptr;
}

// Brings the kept picture up to date with s: its changed rectangle, or all of it on the first
// snapshot of a run (the screen may have changed unseen before it) and after a change of mode
// or size. Every host clears the rectangle only in its show, after the snapshot.
void update(const Screen& s, bool first) {
    const int w = s.view_width(), h = s.view_height();
    PngPicture& picture = kept.picture;
    Rect r = s.dirty.clipped(w, h);
    if (first || kept.mode != s.mode || picture.width() != w || picture.height() != h) {
        kept.mode = s.mode;
        picture.reset(w, h);
        r = {0, 0, w, h};
    }
    if (r.empty()) return;
    const int rw = r.x1 - r.x0;
    kept.colours.resize(static_cast<size_t>(rw) * (r.y1 - r.y0));
    render_colours(s, r, kept.colours.data(), rw);
    picture.set(r, kept.colours.data(), rw);
}

// The text screen as its NNNN.txt holds it, appended to `out`: the cursor line, the characters
// in UTF-8, the foreground and the background colour of every cell in hex.
void append_text_snapshot(std::string& out, const Screen& s) {
    out += "text 80x25 cursor ";
    out += std::to_string(s.cursor_col + 1);
    out += ' ';
    out += std::to_string(s.cursor_row + 1);
    out += s.cursor == CursorShape::normal ? " normal\n" : " none\n";
    for (const auto& row : s.cells) {
        for (const Cell& c : row) append_utf8(out, cp437_unicode[c.ch]);
        out += '\n';
    }
    static const char hex[] = "0123456789ABCDEF";
    for (int layer = 0; layer < 2; ++layer) {
        for (const auto& row : s.cells) {
            for (const Cell& c : row) out += hex[(layer == 0 ? c.fg : c.bg) & 15];
            out += '\n';
        }
    }
}

}  // namespace

bool write_png(const std::string& path, int width, int height, const uint8_t* colours) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    if (write_png(f, width, height, colours)) return true;
    unlink(path.c_str());  // no broken picture left behind
    return false;
}

bool write_png(FILE* f, int width, int height, const uint8_t* colours) {
    PngPicture picture;
    picture.reset(width, height);
    picture.set(Rect{0, 0, width, height}, colours, width);
    return picture.write(f);
}

namespace {

// Whether `name` is one this program gives its snapshots: the number from 0001 in at least
// four digits, then .png or .txt.
bool snapshot_name(const char* name) {
    char* end;
    const long n = std::strtol(name, &end, 10);
    if (n < 1 || n == LONG_MAX || !(std::strcmp(end, ".png") == 0 || std::strcmp(end, ".txt") == 0)) return false;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%04ld%s", n, end);
    return std::strcmp(expected, name) == 0;
}

}  // namespace

// The files an earlier run left go first, so that the directory holds this run's alone;
// nothing else in it is touched.
void open_snapshots(const std::string& dir) {
    snapshots = Snapshots{dir};
    if (dir.empty()) return;
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return report_failure(dir);
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = readdir(d))
        if (snapshot_name(e->d_name)) unlinkat(dirfd(d), e->d_name, 0);
    closedir(d);
}

void take_snapshot(const Screen& s) {
    if (snapshots.dir.empty()) return;
    update(s, ++snapshots.count == 1);
    char name[32];
    std::snprintf(name, sizeof name, "/%04d.png", snapshots.count);
    std::string& path = kept.path;
    path.assign(snapshots.dir).append(name);
    FILE* png = create_file(path);
    bool ok = png && kept.picture.write(png);
    if (png && !ok) unlink(path.c_str());  // no broken picture left behind
    if (ok && s.mode == Mode::text) {
        path.replace(path.size() - 3, 3, "txt");
        FILE* f = create_file(path);
        kept.text.clear();
        append_text_snapshot(kept.text, s);
        ok = f && std::fwrite(kept.text.data(), 1, kept.text.size(), f) == kept.text.size();
        if (f) ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) report_failure(snapshots.dir);
}

}  // namespace dravenok
