// Snapshots and PNG files.
#include "hosts/snapshot.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "pc/cp437.h"
#include "pc/runtime.h"
#include "hosts/render.h"

namespace dravenok {
namespace {

// Saves the screen as a numbered PNG, with a text file beside it in text mode. open_snapshots sets
// the folder and starts the count and the failure flag afresh, and take_snapshot does nothing
// while the folder is empty. The picture goes from render_colours, as one palette index per byte,
// to write_png. A failure is reported once until the next open_snapshots, but later snapshots are
// still tried.
struct Snapshots {
    std::string dir;
    int count = 0;
    bool failed = false;
};
Snapshots snapshots;

void report_failure(const std::string& path) {
    if (snapshots.failed) return;
    snapshots.failed = true;
    report("dravenok: cannot write snapshots to %s", path.c_str());
}

// A new or emptied regular file to write: never through a symbolic link, and never blocking
// on a pipe or a device that stands where the file should be.
FILE* create_file(const std::string& path) {
    // With O_NONBLOCK a pipe that has no reader fails to open instead of hanging; one that has a
    // reader opens, and the S_ISREG test turns it away.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        if (FILE* f = fdopen(fd, "wb")) return f;
    if (fd >= 0) close(fd);
    return nullptr;
}

}  // namespace

bool write_png(const std::string& path, int width, int height, const uint8_t* colours, double pixel_aspect) {
    FILE* f = create_file(path);
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back here with a non-zero setjmp: the block is then
    // skipped, `ok` is still false and the cleanup below runs.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color palette[16];
        for (int i = 0; i < 16; ++i) {
            palette[i].red = static_cast<png_byte>(pc_colours[i] >> 16);
            palette[i].green = static_cast<png_byte>(pc_colours[i] >> 8);
            palette[i].blue = static_cast<png_byte>(pc_colours[i]);
        }
        png_set_PLTE(png, info, palette, 16);
        if (pixel_aspect != 1.0) {
            // pHYs holds pixels per unit along x and y; a pixel wider than tall has fewer per unit.
            const png_uint_32 base = 10000;
            // An aspect of 1.2 gives 10000 across and 12000 down; the 0.5 rounds to the nearest
            // whole number.
            png_set_pHYs(png, info, base, static_cast<png_uint_32>(base * pixel_aspect + 0.5),
                         PNG_RESOLUTION_UNKNOWN);
        }
        png_write_info(png, info);
        // The rows come with one index per byte; packing puts two in a byte, as the depth of 4
        // bits needs.
        png_set_packing(png);
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(colours + static_cast<size_t>(y) * width));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that the file is closed even after an error, and a failed last flush
    // counts as a failure.
    return std::fclose(f) == 0 && ok;
}

bool write_screen_png(const std::string& path, const Screen& s) {
    const int w = s.view_width(), h = s.view_height();
    std::vector<uint8_t> colours(static_cast<size_t>(w) * h);
    render_colours(s, Rect{0, 0, w, h}, colours.data(), w);
    return write_png(path, w, h, colours.data());
}

// After a header with the cursor counted from 1 come three blocks of rows: characters,
// foregrounds, backgrounds. A cell with fg 14 on bg 1 is E in the second block and 1 in the third.
std::string text_snapshot(const Screen& s) {
    std::string out = "text 80x25 cursor " + std::to_string(s.cursor_col + 1) + " " +
                      std::to_string(s.cursor_row + 1) + (s.cursor == CursorShape::normal ? " normal\n" : " none\n");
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
    return out;
}

void open_snapshots(const std::string& dir) {
    snapshots = Snapshots{dir};
    // EEXIST passes even where a plain file has that name; the first snapshot then fails and is
    // reported.
    if (!dir.empty() && mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) report_failure(dir);
}

void take_snapshot(const Screen& s) {
    if (snapshots.dir.empty()) return;
    char name[32];
    // The first is /0001; past 9999 the number just grows wider, which the buffer still holds.
    std::snprintf(name, sizeof name, "/%04d", ++snapshots.count);
    const std::string base = snapshots.dir + name;
    bool ok = write_screen_png(base + ".png", s);
    if (ok && s.mode == Mode::text) {
        FILE* f = create_file(base + ".txt");
        const std::string text = text_snapshot(s);
        ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (f) ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) report_failure(snapshots.dir);
}

}  // namespace dravenok
