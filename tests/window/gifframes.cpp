// Plays a GIF on its canvas for the window's tests: gifframes FILE.gif DIR writes every
// frame's whole canvas as DIR/NNNN.ppm (from 0001) and prints one line per frame with its
// delay in hundredths of a second. Exits 1 when the file cannot be read.
#include <cstdio>
#include <string>

#include "gif_movie.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gifframes FILE.gif DIR\n");
        return 2;
    }
    const dravenok::test::GifMovie movie = dravenok::test::read_gif(argv[1]);
    if (!movie.error.empty()) {
        std::fprintf(stderr, "gifframes: %s: %s\n", argv[1], movie.error.c_str());
        return 1;
    }
    int n = 0;
    for (const auto& f : movie.frames) {
        char name[32];
        std::snprintf(name, sizeof name, "/%04d.ppm", ++n);
        FILE* out = std::fopen((std::string(argv[2]) + name).c_str(), "wb");
        if (!out) return 1;
        std::fprintf(out, "P6\n%d %d\n255\n", movie.width, movie.height);
        for (uint32_t c : f.rgb) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                          static_cast<unsigned char>(c)};
            std::fwrite(rgb, 1, 3, out);
        }
        if (std::fclose(out) != 0) return 1;
        std::printf("%d\n", f.delay_cs);
    }
    return 0;
}
