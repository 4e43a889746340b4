// The nearest options by the edits between their names (option_guess.h).
#include "app/option_guess.h"

#include <algorithm>

namespace dravenok {
namespace {

// The edits that make `a` into `b`: a character put in, left out, changed, or two side by
// side swapped, each counting one. Names longer than 31 characters are beyond any guess.
size_t edits(const std::string& a, const std::string& b) {
    constexpr size_t most = 31;
    if (a.size() > most || b.size() > most) return most;
    size_t d[most + 1][most + 1];
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min(std::min(d[i - 1][j], d[i][j - 1]) + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1]));
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string nearest_options(const option* options, const std::string& text) {
    const size_t most = text.size() < 3 ? 0 : text.size() <= 4 ? 1 : 2;
    size_t best = most + 1;
    std::string found;
    for (const option* o = options; o->name; ++o) {
        const size_t n = edits(text, o->name);
        if (n < best) found.clear(), best = n;
        if (n == best) found += std::string(found.empty() ? "" : " or ") + "--" + o->name;
    }
    return found;
}

}  // namespace dravenok
