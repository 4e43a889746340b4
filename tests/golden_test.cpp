// Golden pictures: whole scenes as the user sees them, rendered by the built program on the
// headless host into its snapshots (the PNG of the last key wait, and on the text screen its
// text snapshot too), compared with tests/golden/ colour by colour. The goldens are the
// snapshots' own 16-colour palette PNGs: a few KB a frame, viewable as they are, read back by
// their colours rather than their bytes. On a mismatch the test leaves NAME.actual.png and
// NAME.diff.png in the build's golden/ folder; `make golden` (DRAVENOK_GOLDEN_UPDATE=1) is the
// one way the goldens change: it rewrites each from the current build where what it shows differs
// (its pixels, or its text), and leaves the bytes of the others as they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif_movie.h"
#include "golden_scenes.h"
#include "pc/screen.h"
#include "pictures/snapshot.h"
#include "support.h"

namespace dravenok {
namespace {

using test::golden_dir;
using test::output_dir;
using test::Scene;
using test::scenes;
using test::updating;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> colours;  // PC colour numbers; 16 for a colour that is none of them
};

// A PNG's pixels as PC colour numbers; empty when it cannot be read.
Picture read_picture(const std::string& path) {
    int width = 0, height = 0;
    const std::vector<uint32_t> rgb = test::read_png_rgb(path, width, height);
    if (rgb.empty()) return {};
    Picture p{static_cast<unsigned>(width), static_cast<unsigned>(height), std::vector<uint8_t>(rgb.size())};
    for (size_t i = 0; i < rgb.size(); ++i)
        p.colours[i] =
            static_cast<uint8_t>(std::find(pc_colours.begin(), pc_colours.end(), rgb[i]) - pc_colours.begin());
    return p;
}

// Whether two PNGs show the same picture: the same size and the same colour at every pixel,
// whatever bytes encode them.
bool same_pixels(const std::string& a, const std::string& b) {
    int wa = 0, ha = 0, wb = 0, hb = 0;
    const std::vector<uint32_t> pa = test::read_png_rgb(a, wa, ha), pb = test::read_png_rgb(b, wb, hb);
    return !pa.empty() && wa == wb && ha == hb && pa == pb;
}

bool copy_file(const std::string& from, const std::string& to) {
    std::ofstream out(to, std::ios::binary);
    out << test::read_file(from);
    out.close();
    return static_cast<bool>(out);
}

// Empty when the pictures agree; else what differs, with the actual picture and a diff
// (differing pixels yellow, the rest of the golden black and dark grey) written for a look.
std::string compare_pictures(const Scene& s, const std::string& shot) {
    const std::string golden = golden_dir + s.golden + ".png";
    const Picture want = read_picture(golden), got = read_picture(shot);
    if (got.colours.empty()) return "the snapshot " + shot + " cannot be read";
    mkdir(output_dir.c_str(), 0777);
    const std::string actual = output_dir + s.name + ".actual.png", diff = output_dir + s.name + ".diff.png";
    std::remove(actual.c_str());
    std::remove(diff.c_str());
    std::string problem;
    if (want.colours.empty()) {
        problem = "there is no golden " + golden;
    } else if (want.width != got.width || want.height != got.height) {
        problem = "the golden is " + std::to_string(want.width) + "x" + std::to_string(want.height) + ", the picture " +
                  std::to_string(got.width) + "x" + std::to_string(got.height);
    } else {
        std::array<size_t, 17> count{};
        for (uint8_t c : want.colours) ++count[c];
        const uint8_t ground = static_cast<uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
        std::vector<uint8_t> marked(want.colours.size());
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < marked.size(); ++i) {
            const bool same = want.colours[i] == got.colours[i];
            if (!same && differing++ == 0) first = i;
            marked[i] = same ? (want.colours[i] == ground ? 0 : 8) : 14;
        }
        if (differing == 0) return "";
        // A red ring around each difference, so that a single pixel can be found at a glance.
        const int w = static_cast<int>(want.width), h = static_cast<int>(want.height);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (want.colours[static_cast<size_t>(y * w + x)] == got.colours[static_cast<size_t>(y * w + x)])
                    continue;
                for (int dy = -4; dy <= 4; ++dy)
                    for (int dx = -4; dx <= 4; ++dx) {
                        const int rx = x + dx, ry = y + dy;
                        if (std::max(std::abs(dx), std::abs(dy)) < 3 || rx < 0 || ry < 0 || rx >= w || ry >= h)
                            continue;
                        uint8_t& m = marked[static_cast<size_t>(ry * w + rx)];
                        if (m != 14) m = 12;
                    }
            }
        write_png(diff, static_cast<int>(want.width), static_cast<int>(want.height), marked.data());
        problem = std::to_string(differing) + " pixels differ from the golden " + golden + ", the first at (" +
                  std::to_string(first % want.width) + ", " + std::to_string(first / want.width) + "): colour " +
                  std::to_string(want.colours[first]) + " expected, " + std::to_string(got.colours[first]) +
                  " shown; the differences in yellow, ringed in red: " + diff;
    }
    copy_file(shot, actual);
    return problem + "\n  the picture shown: " + actual;
}

// Empty when the text snapshots agree; else the first differing line.
std::string compare_texts(const Scene& s, const std::string& shot) {
    const std::string golden = golden_dir + s.golden + ".txt";
    const std::string actual = output_dir + s.name + ".actual.txt";
    std::remove(actual.c_str());
    const std::string want = test::read_file(golden), got = test::read_file(shot);
    if (want == got) return "";
    copy_file(shot, actual);
    if (want.empty()) return "there is no golden " + golden + "\n  the text shown: " + actual;
    const auto want_lines = test::lines_starting(want, ""), got_lines = test::lines_starting(got, "");
    size_t line = 0;
    while (line < want_lines.size() && line < got_lines.size() && want_lines[line] == got_lines[line]) ++line;
    const auto at = [&](const std::vector<std::string>& lines) { return line < lines.size() ? lines[line] : "(none)"; };
    return "line " + std::to_string(line + 1) + " differs from the golden " + golden + ":\n  expected \"" +
           at(want_lines) + "\"\n  shown    \"" + at(got_lines) + "\"\n  the text shown: " + actual;
}

class Golden : public testing::TestWithParam<Scene> {};

TEST_P(Golden, Scene) {
    const Scene& s = GetParam();
    const std::string shots = test::temp_dir();
    const std::string elsewhere = s.without_font ? test::temp_dir() : "";
    const std::vector<std::string> env = {"DRAVENOK_HOST=headless", "DRAVENOK_SNAPSHOTS=" + shots};
    // Without the font: a copy of the program alone in a directory of its own, run there.
    std::string program = DRAVENOK_BINARY;
    if (!elsewhere.empty()) program = test::copy_program(elsewhere + "/dravenok");
    const test::Process p = test::run_binary(env, s.keys, elsewhere, s.options, program);
    ASSERT_EQ(p.status, 3) << p.err;  // the keys ran out at the key wait of the scene
    int last = 0;
    char name[sizeof "/-2147483648.png"];  // room for any int's number
    while (std::snprintf(name, sizeof name, "/%04d.png", last + 1), exists(shots + name)) ++last;
    ASSERT_GT(last, 0) << "no snapshot in " << shots;
    std::snprintf(name, sizeof name, "/%04d", last);
    const std::string shot = shots + name;
    const bool text = exists(shot + ".txt");

    // A scene that shares another's golden is checked against it, also while updating.
    if (updating() && std::string(s.name) == s.golden) {
        mkdir(golden_dir.c_str(), 0777);
        const std::string golden = golden_dir + s.golden;
        if (!same_pixels(shot + ".png", golden + ".png")) {
            ASSERT_TRUE(copy_file(shot + ".png", golden + ".png")) << golden_dir;
            std::printf("wrote %s.png\n", golden.c_str());
        }
        if (text && test::read_file(shot + ".txt") != test::read_file(golden + ".txt")) {
            ASSERT_TRUE(copy_file(shot + ".txt", golden + ".txt")) << golden_dir;
            std::printf("wrote %s.txt\n", golden.c_str());
        }
        return;
    }
    const char* how =
        "\n  If the change is meant: look at the picture shown, run `make golden`, and look at the "
        "new goldens before committing them.";
    if (const std::string problem = compare_pictures(s, shot + ".png"); !problem.empty())
        ADD_FAILURE() << problem << how;
    if (!text) return;
    if (const std::string problem = compare_texts(s, shot + ".txt"); !problem.empty()) ADD_FAILURE() << problem << how;
}

INSTANTIATE_TEST_SUITE_P(Pictures, Golden, testing::ValuesIn(scenes),
                         [](const testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravenok
