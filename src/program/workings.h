// The program's workings: values it computes on the way and would otherwise forget (the last
// transform's angle, sine, cosine, distance or factor; the last projection's factors and
// screen points), kept exactly as they were used, for whoever wants to look at them. Keeping
// them changes nothing the program computes or draws; reading them changes nothing at all.
#pragma once

#include <cstdint>

namespace dravenok {

enum class Transform : uint8_t { none, rotation, translation, scaling };

// The last transform, as its call used it. Only the fields of its kind are meaningful.
struct TransformWorkings {
    Transform transform = Transform::none;
    unsigned long count = 0;      // transforms since the program started
    int16_t key = 0;              // the command loop's key value (after tolower) that called it
    char axis_letter = 0;         // rotation: the axis letter passed
    int16_t degrees = 0;          // rotation: whole degrees
    float radians = 0;            // rotation: the angle in radians, as the float it is stored in
    double sine = 0, cosine = 0;  // rotation: sin and cos of that float, as they returned
    int16_t axis = 0;             // translation: the axis index passed
    float distance = 0;           // translation: the distance
    float factor = 0;             // scaling: the factor
    bool applied = false;         // the model took the new coordinates (false: they left the float range)
    // Every transform so far: the product of the factors the model took, by which rotations
    // and translations leave every length as it was (without the rounding of the floats).
    long double scale = 1;
};

// The last projection: screen column = column[0]*x + column[1]*y + column[2]*z + centre_x, and
// row = row[0]*x + row[1]*y + row[2]*z + centre_y, each factor the extended value p3to2d used.
struct ProjectionWorkings {
    bool done = false;  // p3to2d has run at least once
    int centre_x = 0, centre_y = 0;
    double cos_alfa = 0, sin_alfa = 0, cos_beta = 0, sin_beta = 0;  // as cos and sin returned
    long double column[3] = {}, row[3] = {};
    bool drawn = false;         // kresli has run at least once
    int16_t points[8][2] = {};  // the screen points of kresli's last projection (its prevod)
};

const TransformWorkings& last_transform();
const ProjectionWorkings& last_projection();

// The program's own bookkeeping: the command loop names the key of the command it is about to
// run, kresli hands over the screen points it projected.
void note_command_key(int16_t znak);
void keep_screen_points(const int16_t (&prevod)[8][2]);

}  // namespace dravenok
