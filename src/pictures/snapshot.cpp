// Snapshots and PNG files. The snapshots keep the screen as the last one wrote it, in the form
// of a PNG's image data, and bring only the screen's changed rectangle up to date: a key wait
// converts and deflates what the key changed, and little else.
#include "pictures/snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pictures/png_picture.h"
#include "pictures/render.h"
#include "system/files.h"
#include "system/report.h"
#include "system/writes.h"

namespace dravenok {
namespace {

struct Snapshots {
    std::string dir;    // as the setting names it, for the messages
    int fd = -1;        // the folder, locked for the run
    int manifest = -1;  // the list of what this run writes there, appended to before each file
    int count = 0;
    bool failed = false;
};
Snapshots snapshots;

// What one snapshot hands on to the next: the picture as written, and the buffers.
struct Kept {
    Mode mode = Mode::text;
    PngPicture picture;
    std::vector<uint8_t> colours;  // the changed rectangle's colours on their way into the picture
    std::string text;
};
Kept kept;

// The list of the snapshots in a folder, by name, one a line: the only files a later run
// removes there.
constexpr char manifest_name[] = ".dravenok-snapshots";

// Said once a run; every failure counts.
void report_failure(const std::string& what, const char* reason) {
    note_failed_output();
    if (snapshots.failed) return;
    snapshots.failed = true;
    report("dravenok: cannot write %s: %s", what.c_str(), reason);
}

void close_snapshots() {
    if (snapshots.manifest >= 0) close(snapshots.manifest);
    if (snapshots.fd >= 0) close(snapshots.fd);
    snapshots = Snapshots{};
}

// One snapshot file, `name` in the folder, with `data` or the kept picture when null; a
// failed one is removed.
bool write_snapshot(const char* name, const std::string* data) {
    const Opened out = open_output(snapshots.fd, name, Output::file);
    FILE* f = out.fd >= 0 ? fdopen(out.fd, "wb") : nullptr;
    const char* reason = out.reason;
    bool ok = f != nullptr;
    if (out.fd >= 0 && !f) {
        reason = std::strerror(errno);
        close(out.fd);
    }
    if (f && data) {
        ok = std::fwrite(data->data(), 1, data->size(), f) == data->size();
        if (!ok) reason = std::strerror(errno);
        if (std::fclose(f) != 0 && ok) {
            ok = false;
            reason = std::strerror(errno);
        }
    } else if (f && !(ok = kept.picture.write(f))) {
        reason = kept.picture.failure();
    }
    if (ok) return true;
    if (out.fd >= 0) unlinkat(snapshots.fd, name, 0);
    report_failure("the snapshot " + snapshots.dir + "/" + name, reason);
    return false;
}

// Brings the kept picture up to date with s: its changed rectangle, or all of it on the first
// snapshot of a run (the screen may have changed unseen before it) and after a change of mode
// or size. The run clears the rectangle only after the snapshot.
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
    const Opened out = open_output(AT_FDCWD, path.c_str(), Output::file);
    FILE* f = out.fd >= 0 ? fdopen(out.fd, "wb") : nullptr;
    if (!f) {
        if (out.fd >= 0) close(out.fd);
        return false;
    }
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

namespace {

// DIR and every directory above it that is missing; 0 or the error number of the first that
// cannot be made.
int make_folder(const std::string& dir) {
    for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
        if (mkdir(dir.substr(0, at).c_str(), 0777) != 0 && errno != EEXIST) return errno;
        if (at == std::string::npos) return 0;
    }
}

// The bit of a snapshot's name on the folder's list, 2 * number + (0 for .png, 1 for .txt),
// or -1 for a name that no run writes.
long listed_bit(const std::string& name) {
    char* end = nullptr;
    const long n = name.size() < 16 && snapshot_name(name.c_str()) ? std::strtol(name.c_str(), &end, 10) : 0;
    return n >= 1 && n <= most_snapshots ? n * 2 + (std::strcmp(end, ".txt") == 0) : -1;
}

// What the folder's list says an earlier run wrote, a bit each name, whatever the list's
// length. `too_long` when the list is longer than any a run writes: then nothing is listed.
struct Listed {
    std::vector<uint8_t> names;  // by listed_bit, 8 a byte
    bool too_long = false;

    bool has(const char* name) const {
        const long bit = listed_bit(name);
        return bit >= 0 && static_cast<size_t>(bit / 8) < names.size() &&
               (names[static_cast<size_t>(bit / 8)] >> bit % 8 & 1);
    }
};

// The longest list a run writes: every number to most_snapshots, each with both its names.
constexpr long long longest_list = [] {
    long long bytes = 0;
    for (long long digits = 4, first = 1; first <= most_snapshots; ++digits, first = first == 1 ? 10000 : first * 10) {
        const long long last = std::min<long long>(first == 1 ? 9999 : first * 10 - 1, most_snapshots);
        bytes += (last - first + 1) * 2 * (digits + 5);  // "NNNN.png\n", "NNNN.txt\n"
    }
    return bytes;
}();

// The folder's list, read a piece at a time (a list that grows meanwhile is caught too); no
// list is an empty one.
Listed listed(int dir) {
    Listed list;
    const int fd = openat(dir, manifest_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return list;
    struct stat st;
    const bool readable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    list.too_long = readable && st.st_size > longest_list;
    std::string line;  // at most 16 characters: a longer line is no snapshot's name
    char chunk[65536];
    long long total = 0;
    for (ssize_t n; readable && !list.too_long && (n = read(fd, chunk, sizeof chunk)) > 0;) {
        list.too_long = (total += n) > longest_list;
        for (const char* p = chunk; p < chunk + n; ++p) {
            if (*p != '\n') {
                if (line.size() <= 16) line += *p;
                continue;
            }
            if (const long bit = listed_bit(line); bit >= 0) {
                const size_t at = static_cast<size_t>(bit / 8);
                if (list.names.size() <= at) list.names.resize(at + 1);
                list.names[at] = static_cast<uint8_t>(list.names[at] | 1 << bit % 8);
            }
            line.clear();
        }
    }
    close(fd);
    if (list.too_long) list.names.clear();
    return list;
}

}  // namespace

// The files an earlier run wrote go first, so that the folder holds this run's alone; a file
// named like a snapshot that no run of this program wrote there stops everything before it
// is touched.
std::string open_snapshots(const std::string& dir) {
    close_snapshots();
    if (dir.empty()) return "";
    snapshots.dir = dir;
    const int made = make_folder(dir);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        report_failure("snapshots to " + dir, std::strerror(made && errno == ENOENT ? made : errno));
        return "";
    }
    if (!lock_for_run(fd)) {
        close(fd);
        note_failed_output();
        report("dravenok: the snapshot folder %s is in use by another run", dir.c_str());
        snapshots.dir.clear();
        return "";
    }
    snapshots.fd = fd;
    const Listed ours = listed(fd);
    if (ours.too_long) {
        close_snapshots();
        return dir + "/" + manifest_name + ", a list of snapshots longer than any this program writes";
    }
    std::vector<std::string> earlier;
    DIR* d = fdopendir(dup(fd));
    while (const dirent* e = d ? readdir(d) : nullptr) {
        if (!snapshot_name(e->d_name)) continue;
        if (!ours.has(e->d_name)) {
            const std::string foreign = dir + "/" + e->d_name + ", which is no snapshot this program wrote there";
            closedir(d);
            close_snapshots();
            return foreign;
        }
        earlier.push_back(e->d_name);
    }
    if (d) closedir(d);
    for (const std::string& name : earlier) unlinkat(fd, name.c_str(), 0);
    const Opened manifest = open_output(fd, manifest_name, Output::file);
    if (manifest.fd < 0) {
        report_failure("snapshots to " + dir + "/" + manifest_name, manifest.reason);
        close_snapshots();
        return "";
    }
    snapshots.manifest = manifest.fd;
    return "";
}

void take_snapshot(const Screen& s) {
    if (snapshots.manifest < 0) return;
    if (snapshots.count == most_snapshots) {
        report_failure("more than " + std::to_string(most_snapshots) + " snapshots to " + snapshots.dir,
                       "a run takes no more");
        close_snapshots();
        return;
    }
    update(s, ++snapshots.count == 1);
    char png[24], txt[24], names[48];
    std::snprintf(png, sizeof png, "%04d.png", snapshots.count);
    std::snprintf(txt, sizeof txt, "%04d.txt", snapshots.count);
    const bool text = s.mode == Mode::text;
    const int n = std::snprintf(names, sizeof names, text ? "%s\n%s\n" : "%s\n", png, txt);
    // Listed before it is made: a run cut short leaves nothing unlisted behind.
    if (const int error = write_all(snapshots.manifest, names, static_cast<size_t>(n)))
        return report_failure("snapshots to " + snapshots.dir + "/" + manifest_name, std::strerror(error));
    if (!write_snapshot(png, nullptr) || !text) return;
    kept.text.clear();
    append_text_snapshot(kept.text, s);
    write_snapshot(txt, &kept.text);
}

}  // namespace dravenok
