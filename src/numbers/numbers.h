// The numbers of the program at one key wait, read off its record: its workings
// (program/workings.h) as it kept them, its settings, unit lengths and model as its globals
// hold them, and the edges' lengths, the only values computed here. From them: the JSON Lines
// file (--numbers) and the panel the window, the terminal and the web page show beside the
// picture (numbers/panel.h), each value printed exactly as the program held it. Numbers holds
// no heap memory, so that keeping them costs a key no allocation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "numbers/panel.h"
#include "program/workings.h"

namespace dravenok {

struct Numbers {
    unsigned long wait = 0;         // the key wait, from 1 (the snapshots' NNNN)
    bool graphics = false;          // the picture is up (else the help screen)
    int16_t angles[2] = {};         // alfa, beta
    float steps[3] = {};            // otoceni, posunuti, zvetseni: the rotation's, the translation's, the scaling's
    float units[3] = {};            // Jx, Jy, Jz
    float vertices[8][3] = {};      // matvrch
    ProjectionWorkings projection;  // the last projection, if there was one
    TransformWorkings step;         // the last transform, if there was one

    // The edges on and above the diagonal of matsous, in drawing order, with the length of each
    // from the vertices' floats and its difference from the cube's side of 30.
    struct Edge {
        int from = 0, to = 0;
        double length = 0, drift = 0;
    };
    Edge edges[36];  // 36: every entry on and above the diagonal
    int edge_count = 0;
};

// The program's numbers now, as those of key wait `wait` (from 1).
Numbers read_numbers(unsigned long wait);

// The 4x4 matrix of the transform on homogeneous coordinates (x, y, z, 1), its entries the
// values it used: the cosine and sine (or their negation), the distance, the factor. The
// identity before the first transform.
void step_matrix(const TransformWorkings& step, double m[4][4]);

// The exact decimal value of a float, every digit; the shortest that reads back is to_chars'.
std::string exact_decimal(float v);

// One JSON object on one line, ending in "\n" (the fields: docs/numbers.md).
std::string numbers_json(const Numbers& n);

// The panel, in English, as lines of at most `panel_columns` characters of ASCII.
std::vector<std::string> numbers_panel(const Numbers& n);

// Opens FILE for the numbers (empty: off): a regular file created or emptied and locked for
// the run, a pipe with a reader or a device; no link is followed. A failure (another run's
// file among them) is reported once, counts as a failed output, and leaves the file off.
void open_numbers(const std::string& path);
void close_numbers();

// Key wait `wait` begins. Its numbers are read off the program now when the file is open, so
// that every key wait has its line, and otherwise only once a panel asks for them during this
// key wait, while the program's values are still the wait's.
void numbers_due(unsigned long wait);
// The numbers of this key wait: written as a line of the file when it is open, and kept as the
// latest for the panels. A failed write cuts the file back to its last whole line, is reported
// once, counts as a failed output, and ends the file's writing.
void publish_numbers(const Numbers& n);

}  // namespace dravenok
