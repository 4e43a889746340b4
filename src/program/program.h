// Program control: the entry point with its command loop, and the help and settings screen.
#pragma once

#include <cstdint>

namespace dravenok {

// The program: unit lengths, the help screen and the picture, then one command per key until
// Esc. Returns the exit status, 0.
int main();

// The help and settings screen, then (after Enter) the graphics picture. Esc there ends the
// program with status 0.
void init();

// The formats of the help screen's fields: the two angles, and the three steps.
constexpr const char pole_uhlu[] = "%3d";
constexpr const char pole_kroku[] = "%5f";

// The five settings the help screen starts with, as the program declares them.
struct InitialValues {
    int16_t alfa = 30, beta = 30;
    float otoceni = 10, posunuti = 10, zvetseni = 1.1f;
};

// The language of the help screen and the picture's hint: Czech, the program's own, or English
// on the same cells. Only the texts differ; every key does the same in both.
enum class Language { cs, en };
void set_language(Language language);

// Puts these values into the settings' globals; the run that follows starts from them.
void set_initial_values(const InitialValues& values);

}  // namespace dravenok
