// Where the built program finds the small font: beside itself, in its installed place, in the
// current directory last; a damaged or missing font, or a pipe in its place, passed over. (A
// damaged small font's picture: the graphics tests and the golden pictures.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif_movie.h"
#include "support.h"

namespace dravenok {
namespace {

const std::string headless = "DRAVENOK_HOST=headless";

// The picture as `program` draws it when started in `dir`, with whatever small.fnt it finds.
std::vector<uint32_t> picture_of(const std::string& program, const std::string& dir) {
    const std::string shots = test::temp_dir();
    const test::Process p = test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + shots}, "\r\033", dir, {}, program);
    EXPECT_EQ(p.status, 0) << program << " in " << dir;
    EXPECT_EQ(p.err, "") << program << " in " << dir;
    int width = 0, height = 0;
    const std::vector<uint32_t> picture = test::read_png_rgb(shots + "/0002.png", width, height);
    EXPECT_EQ(width, 640) << program << " in " << dir;
    return picture;
}

void put_font(const std::string& dir, const std::string& content) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/small.fnt", std::ios::binary) << content;
}

std::vector<uint32_t> rows(const std::vector<uint32_t>& picture, int first, int last) {
    if (picture.size() < static_cast<size_t>(last + 1) * 640) return {};
    return std::vector<uint32_t>(picture.begin() + first * 640, picture.begin() + (last + 1) * 640);
}

TEST(FontPlace, TheFontIsFoundFromTheProgramsOwnPlaceThenTheCurrentDirectory) {
    const std::string font = test::read_file(DRAVENOK_BUILD_DIR "/small.fnt");
    ASSERT_GT(font.size(), 100u);
    const std::vector<uint32_t> stroked = picture_of(DRAVENOK_BINARY, DRAVENOK_BUILD_DIR);
    // Where the README's example runs it: the repository's root, which has no font file.
    EXPECT_EQ(picture_of(DRAVENOK_BINARY, DRAVENOK_SOURCE_DIR), stroked);
    EXPECT_EQ(picture_of(DRAVENOK_BINARY, "/"), stroked);

    struct Place {
        const char* what;
        const char* program;   // below a fresh directory
        const char* font_dir;  // below it, or null for none
        bool font_in_current;  // the current directory has one too (else it is empty)
        bool damaged_beside;   // a damaged font file beside the program
        bool found;
    } places[] = {
        {"beside the program", "dravenok", ".", false, false, true},
        {"in its installed place", "bin/dravenok", "share/dravenok", false, false, true},
        {"in the current directory, the last resort", "bin/dravenok", nullptr, true, false, true},
        {"nowhere", "bin/dravenok", nullptr, false, false, false},
        {"damaged beside, whole further on", "bin/dravenok", "share/dravenok", false, true, true},
    };
    std::vector<uint32_t> missing;
    for (const Place& p : places) {
        const std::string base = test::temp_dir(), current = test::temp_dir();
        const std::string program = test::copy_program(base + "/" + p.program);
        if (p.font_dir) put_font(base + "/" + p.font_dir, font);
        if (p.font_in_current) put_font(current, font);
        if (p.damaged_beside) put_font(std::filesystem::path(program).parent_path(), font.substr(0, 20));
        const std::vector<uint32_t> picture = picture_of(program, current);
        if (p.found) {
            EXPECT_EQ(picture, stroked) << p.what;
        } else {
            missing = picture;
        }
    }
    // A pipe where the font would be is passed over at once, never waited for.
    const std::string with_pipe = test::temp_dir();
    ASSERT_EQ(mkfifo((with_pipe + "/small.fnt").c_str(), 0600), 0);
    EXPECT_EQ(picture_of(test::copy_program(test::temp_dir() + "/bin/dravenok"), with_pipe), missing);
    // The hint and the axis labels sit in the top and bottom rows; everything between is lines.
    ASSERT_FALSE(missing.empty());
    EXPECT_NE(rows(missing, 455, 479), rows(stroked, 455, 479));
    EXPECT_EQ(rows(missing, 20, 440), rows(stroked, 20, 440));
}

}  // namespace
}  // namespace dravenok
