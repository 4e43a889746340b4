// The numbers' view: every value copied as the program holds it or last used it; only the
// edges' lengths are new, computed here from the vertices' floats.
#include "app/numbers_view.h"

#include <cmath>

#include "pc/screen.h"
#include "pictures/numbers.h"
#include "program/geometry.h"
#include "program/workings.h"

namespace dravenok {
namespace {

StepKind kind_of(Transform t) {
    switch (t) {
        case Transform::rotation: return StepKind::rotation;
        case Transform::translation: return StepKind::translation;
        case Transform::scaling: return StepKind::scaling;
        case Transform::none: break;
    }
    return StepKind::none;
}

// The distance of two vertices: the differences, squares and sum in extended precision (the
// differences of two floats are exact there), its root rounded to double.
double distance(const float (&a)[3], const float (&b)[3]) {
    long double sum = 0;
    for (int k = 0; k < 3; ++k) {
        const long double d = static_cast<long double>(a[k]) - b[k];
        sum += d * d;
    }
    return static_cast<double>(std::sqrt(sum));
}

}  // namespace

void take_numbers(unsigned long wait) {
    Numbers n;
    n.wait = wait;
    n.graphics = screen.mode == Mode::graphics;
    n.alfa = alfa;
    n.beta = beta;
    n.otoceni = otoceni;
    n.posunuti = posunuti;
    n.zvetseni = zvetseni;
    n.Jx = Jx;
    n.Jy = Jy;
    n.Jz = Jz;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) n.vertices[i][k] = matvrch[i][k];

    const ProjectionWorkings& p = last_projection();
    n.projected = p.done;
    n.centre[0] = p.centre_x;
    n.centre[1] = p.centre_y;
    n.cos_alfa = p.cos_alfa;
    n.sin_alfa = p.sin_alfa;
    n.cos_beta = p.cos_beta;
    n.sin_beta = p.sin_beta;
    for (int k = 0; k < 3; ++k) {
        n.column[k] = p.column[k];
        n.row[k] = p.row[k];
    }
    n.drawn = p.drawn;
    for (int i = 0; i < 8; ++i) {
        n.points[i][0] = p.points[i][0];
        n.points[i][1] = p.points[i][1];
    }

    const TransformWorkings& t = last_transform();
    n.step.kind = kind_of(t.transform);
    n.step.count = t.count;
    n.step.key = t.key;
    n.step.osa = t.osa;
    n.step.uhel = t.uhel;
    n.step.uh = t.uh;
    n.step.sine = t.sine;
    n.step.cosine = t.cosine;
    n.step.axis = t.axis;
    n.step.dist = t.dist;
    n.step.zvec = t.zvec;
    n.step.applied = t.applied;
    n.scale = t.scale;

    // The edges as kresli visits them.
    for (int i = 0; i < 8; ++i)
        for (int j = i; j < 8; ++j)
            if (matsous[i][j] != 0) {
                const double length = distance(matvrch[i], matvrch[j]);
                n.edges[n.edge_count++] = {i, j, length, static_cast<double>(static_cast<long double>(length) - 30)};
            }
    publish_numbers(n);
}

}  // namespace dravenok
