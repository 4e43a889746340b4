// Showing the screen, as hosts/host.h has it, held from outside the run: a host whose user types
// in bursts is shown the screen only at the key waits with no key waiting, each time handed
// enough of it to come up to date by converting only what it was told changed, with the
// numbers of that very wait; the snapshots and the recording still take every key wait.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/run.h"
#include "gif_movie.h"
#include "hosts/host.h"
#include "numbers/panel.h"
#include "pictures/render.h"
#include "program/program.h"
#include "support.h"

namespace dravenok {
namespace {

// The screen as colour numbers, all of its view.
std::vector<uint8_t> colours_of(const Screen& s) {
    std::vector<uint8_t> colours(static_cast<size_t>(s.view_width()) * s.view_height());
    render_colours(s, Rect{0, 0, s.view_width(), s.view_height()}, colours.data(), s.view_width());
    return colours;
}

// The host: its user types each burst once the screen has been shown, and it keeps its own
// picture of the screen, converting only the rectangle it is told changed.
struct BurstHost {
    std::vector<std::string> bursts;
    size_t next_burst = 0;
    std::string typed;  // of the current burst, not yet read
    unsigned long waits = 0;
    std::vector<unsigned long> shown_at;        // the key waits (from 0) at which it was shown
    std::vector<std::vector<uint8_t>> at_wait;  // the screen at each key wait, as the user would have seen it
    // Its own picture, and the view it is of.
    std::vector<uint8_t> picture;
    Mode mode = Mode::text;
    int width = 0, height = 0;
};
BurstHost bursts;

void show_bursts(const Screen& s, Rect changed) {
    BurstHost& b = bursts;
    b.shown_at.push_back(b.waits);
    const int w = s.view_width(), h = s.view_height();
    EXPECT_TRUE(changed.empty() || (changed.x0 >= 0 && changed.y0 >= 0 && changed.x1 <= w && changed.y1 <= h))
        << "wait " << b.waits << ": a change outside the view";
    if (s.mode != b.mode || w != b.width || h != b.height) {
        EXPECT_TRUE(changed.x0 == 0 && changed.y0 == 0 && changed.x1 == w && changed.y1 == h)
            << "wait " << b.waits << ": a new view handed in part";
        b.mode = s.mode;
        b.width = w;
        b.height = h;
        b.picture.assign(static_cast<size_t>(w) * h, 0xFF);
    }
    if (!changed.empty()) render_colours(s, changed, &b.picture[static_cast<size_t>(changed.y0) * w + changed.x0], w);
    EXPECT_TRUE(b.picture == colours_of(s)) << "wait " << b.waits << ": the host's picture differs from the screen";
    const std::vector<std::string> lines = numbers_panel_lines();
    EXPECT_TRUE(!lines.empty() && lines[0].rfind("Key wait " + std::to_string(b.waits + 1) + ",", 0) == 0)
        << "wait " << b.waits << ": the numbers of another wait";
}

bool bursts_waiting() { return !bursts.typed.empty(); }

int next_of_bursts() {
    BurstHost& b = bursts;
    b.at_wait.push_back(colours_of(screen));
    ++b.waits;
    if (b.typed.empty() && b.next_burst < b.bursts.size()) b.typed = b.bursts[b.next_burst++];
    if (b.typed.empty()) return key_end_of_input;
    const int key = static_cast<unsigned char>(b.typed[0]);
    b.typed.erase(0, 1);
    return key;
}

TEST(Showing, OnlyWhereNoKeyWaitsAndEachTimeAllThatChanged) {
    Host host = host_headless;
    host.keys_waiting = bursts_waiting;
    host.show = show_bursts;
    host.wait_key = next_of_bursts;
    // Values edited on the help screen, the picture alone, commands of every kind a burst
    // together, one that changes nothing, the help screen and back to the picture unshown
    // between, the EGA's picture the same way.
    const std::vector<std::string> typed = {"i045030\r", "o5\r2.5\r1.5\r", "\r", "zxy", "vvbbwwwwww", "k",
                                            "hnqa",      "p\rzz",          "p",  "\r",  "s\033"};
    for (Adapter adapter : {Adapter::vga, Adapter::ega}) {
        SCOPED_TRACE(adapter == Adapter::vga ? "VGA" : "EGA");
        test::reset_program();
        bursts = BurstHost{};
        bursts.bursts = typed;
        Settings settings;
        settings.adapter = adapter;
        const std::string dir = test::temp_dir();
        settings.snapshots = dir + "/snapshots";
        settings.record = dir + "/run.gif";
        settings.numbers = dir + "/numbers";
        ASSERT_EQ(run_program(settings, host, dravenok::main), 0);

        // Shown at the first wait and where a burst was read to its end, never within one.
        std::vector<unsigned long> expected = {0};
        for (size_t i = 0; i + 1 < typed.size(); ++i) expected.push_back(expected.back() + typed[i].size());
        EXPECT_EQ(bursts.shown_at, expected);

        // Every wait has its snapshot, its frame and its numbers.
        const unsigned long waits = bursts.waits;
        ASSERT_EQ(bursts.at_wait.size(), waits);
        for (unsigned long i = 0; i < waits; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/%04lu.png", i + 1);
            int w = 0, h = 0;
            const std::vector<uint32_t> read = test::read_png_rgb(settings.snapshots + name, w, h);
            std::vector<uint32_t> want(bursts.at_wait[i].size());
            for (size_t p = 0; p < want.size(); ++p) want[p] = pc_colours[bursts.at_wait[i][p]];
            EXPECT_TRUE(read == want) << "the snapshot " << name << " is not the screen of its wait";
        }
        EXPECT_EQ(test::read_gif(settings.record, false).frames.size(), waits);
        EXPECT_EQ(test::lines_starting(test::read_file(settings.numbers), "{").size(), waits);
    }
}

}  // namespace
}  // namespace dravenok
