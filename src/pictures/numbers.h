// The numbers of the program at one key wait, as plain values handed down by whoever reads
// them off the program: the writer of the JSON Lines file (--numbers) and the text of the
// panel the window, the terminal and the web page show beside the picture. Nothing here reads
// the program or changes a value; the texts print each value exactly as it was handed over.
// Numbers holds no heap memory, so that handing them over costs a key no allocation.
#pragma once

#include <string>
#include <vector>

namespace dravenok {

enum class StepKind { none, rotation, translation, scaling };

struct Numbers {
    unsigned long wait = 0;  // the key wait, from 1 (the snapshots' NNNN)
    bool graphics = false;   // the picture is up (else the help screen)
    int alfa = 0, beta = 0;
    float otoceni = 0, posunuti = 0, zvetseni = 0;
    float Jx = 0, Jy = 0, Jz = 0;
    float vertices[8][3] = {};

    // The last projection (once there was one): its factors and screen points.
    bool projected = false;
    int centre[2] = {};
    double cos_alfa = 0, sin_alfa = 0, cos_beta = 0, sin_beta = 0;
    long double column[3] = {}, row[3] = {};
    bool drawn = false;
    int points[8][2] = {};

    // The last transform (once there was one).
    struct Step {
        StepKind kind = StepKind::none;
        unsigned long count = 0;
        int key = 0;
        char osa = 0;
        int uhel = 0;
        float uh = 0;
        double sine = 0, cosine = 0;
        int axis = 0;
        float dist = 0, zvec = 0;
        bool applied = false;
    } step;
    long double scale = 1;  // the product of the factors of every scaling the model took

    // The edges on and above the diagonal of the adjacency matrix, in drawing order, with the
    // length of each from the vertices' floats and its difference from the cube's side of 30.
    struct Edge {
        int from = 0, to = 0;
        double length = 0, drift = 0;
    };
    Edge edges[36];  // 36: every entry on and above the diagonal
    int edge_count = 0;
};

// The 4x4 matrix of the last step on homogeneous coordinates (x, y, z, 1), its entries the
// values the step used: the cosine and sine (or their negation), the distance, the factor.
// The identity before the first step.
void step_matrix(const Numbers::Step& step, double m[4][4]);

// The exact decimal value of a float, every digit; the shortest that reads back is to_chars'.
std::string exact_decimal(float v);

// One JSON object on one line, ending in "\n" (the fields: docs/numbers.md).
std::string numbers_json(const Numbers& n);

// The panel, in English, as lines of at most `panel_columns` characters of ASCII.
constexpr int panel_columns = 48;
std::vector<std::string> numbers_panel(const Numbers& n);

// Opens FILE for the numbers (empty: off): a regular file created or emptied and locked for
// the run, a pipe with a reader or a device; no link is followed. A failure (another run's
// file among them) is reported once, counts as a failed output, and leaves the file off.
void open_numbers(const std::string& path);
void close_numbers();

// Key wait `wait` begins; `take` reads its numbers off the program and publishes them. It runs
// now when the file is open, so that every key wait has its line, and otherwise only once a
// panel asks for them during this key wait, while the program's values are still the wait's.
void numbers_due(unsigned long wait, void (*take)(unsigned long wait));
// The numbers of this key wait: written as a line of the file when it is open, and kept as the
// latest for the panels. A failed write cuts the file back to its last whole line, is reported
// once, counts as a failed output, and ends the file's writing.
void publish_numbers(const Numbers& n);
// The numbers of the key wait in progress (taken now if they were not yet), or null before the
// first key wait.
const Numbers* latest_numbers();

}  // namespace dravenok
