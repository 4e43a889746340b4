// Scene geometry: the axonometric projection, the wireframe model and its drawing, and the
// transforms of the model. Plain procedures over the program's globals.
#pragma once

#include <cstdint>

namespace dravenok {

// Settings (degrees; model units; factor), edited on the help and settings screen.
extern int16_t alfa, beta;
extern float otoceni, posunuti, zvetseni;

// Pixels per model unit along x, y and z; 0 until vektory first runs.
extern float Jx, Jy, Jz;

// The model: 8 vertices of x, y, z, and the edges on and above the diagonal of matsous.
extern float matvrch[8][3];
extern int16_t matsous[8][8];

// Unit lengths of the orthogonal axonometry of alfa and beta. An axis without a real unit
// length (its radicand is zero or negative) gets 0, like the axes the guards degenerate.
void vektory();

// The screen column and row of a model point; the column is stored first. A coordinate too
// far off to truncate to 64 bits lands at -32768 or 32767, off the screen.
void p3to2d(float x, float y, float z, int16_t* novex, int16_t* novey);

// Draws every edge of the model once, in the current colour, line style and write mode.
void kresli();

// Each transform erases the model, changes all eight vertices and draws it again. A change
// that would leave the float range (or give a value that is not a number) keeps the model.
void otoc3d(char osa, int16_t uhel);    // about the axis "x", "y" or "z", in degrees
void posun3d(int16_t osa, float dist);  // along x (0), y (1) or z (2)
void zvec3d(float zvec);                // about the origin

}  // namespace dravenok
