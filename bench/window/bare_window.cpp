// A bare SDL2 program that opens the window host's window on SDL's defaults, the yardstick of
// the window benchmark: what SDL alone costs. Each key press fills the window with the next
// colour; closing the window ends it.
#include <SDL.h>

#include <cstdio>

namespace {

void fill(SDL_Window* window, Uint8 shade) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, shade, shade, shade));
    SDL_UpdateWindowSurface(window);
}

}  // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 960,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    Uint8 shade = 0;
    fill(window, shade);
    SDL_Event e;
    while (SDL_WaitEvent(&e) && e.type != SDL_QUIT) {
        if (e.type == SDL_KEYDOWN) fill(window, shade += 16);
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) fill(window, shade);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
