// The golden scenes: whole screens as the user sees them at the last key wait of these keys,
// run on the headless host with these options. The golden pictures (golden_test.cpp) and the
// terminal's golden cell grids (cells_test.cpp) are of these scenes; where their goldens are,
// where a run leaves what it got, and whether it rewrites the goldens.
#pragma once

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace dravenok::test {

inline const std::string golden_dir = DRAVENOK_SOURCE_DIR "/tests/golden/";
inline const std::string output_dir = DRAVENOK_BUILD_DIR "/golden/";

// Whether this run rewrites the goldens that differ (`make golden`: DRAVENOK_GOLDEN_UPDATE=1).
inline bool updating() {
    const char* v = std::getenv("DRAVENOK_GOLDEN_UPDATE");
    return v && std::string(v) == "1";
}

struct Scene {
    const char* name;
    const char* golden;  // tests/golden/GOLDEN.png, and GOLDEN.txt for a text screen
    std::string keys;
    std::vector<std::string> options = {};  // beyond the headless host and the snapshots
    bool without_font = false;              // run where there is no small.fnt
};

inline void PrintTo(const Scene& s, std::ostream* out) { *out << s.name; }

inline const std::string enter = "\r";
// Rotated about every axis, enlarged, then moved down into the hint and across the frame.
inline const std::string transformed = enter + "zzzxyyyyvvvvb" + std::string(24, 'a') + "hhhhhqn";
inline const std::string new_settings = enter + "zzxv" + "p" + "i20\r10\r" + "o5\r2.5\r1.5\r";

inline const Scene scenes[] = {
    {"help_first", "help_first", ""},
    {"help_cursor_in_field", "help_cursor_in_field", "i4"},  // under ALFA's field, after one digit
    {"startup_vga", "startup_vga", enter},
    {"startup_vga_after_a_round_trip_off_the_screen", "startup_vga",
     enter + std::string(60, 'w') + std::string(60, 's')},
    {"startup_ega", "startup_ega", enter, {"--adapter=ega"}},
    {"transforms", "transforms", transformed},
    {"fallback_font", "fallback_font", enter, {}, true},
    // The x axis heads for row 32767; the cube collapses onto lines drawn an even number of
    // times, which XOR leaves invisible.
    {"axis_at_90_degrees", "axis_at_90_degrees", "i90\r30\r" + enter},
    {"help_after_p", "help_after_p", new_settings},
    {"picture_after_p", "picture_after_p", new_settings + enter + "zwv"},  // the new steps at work
    // The English texts on the Czech screen's cells, and the picture with its English hint.
    {"help_first_english", "help_first_english", "", {"--lang=en"}},
    {"help_after_p_english", "help_after_p_english", new_settings, {"--lang=en"}},
    {"startup_vga_english", "startup_vga_english", enter, {"--lang=en"}},
};

}  // namespace dravenok::test
