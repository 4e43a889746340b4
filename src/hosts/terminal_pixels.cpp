// The terminal's picture in true pixels through libchafa: whether the terminal shows sixels or
// kitty graphics (asked of the terminal itself, libchafa's judgement from the environment only
// where it does not answer), and the picture written as one image past ncurses.
#define NCURSES_WIDECHAR 1
#include <chafa.h>
#include <curses.h>
#include <poll.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/terminal.h"
#include "pictures/render.h"
#include "system/clock.h"
#include "system/report.h"

namespace dravenok::terminal {
namespace {

ChafaTermInfo* term_info = nullptr;
ChafaCanvas* canvas = nullptr;  // the picture in pixels, for the current layout
Pixels shown_in = Pixels::none;
std::vector<uint8_t> picture;  // what chafa is given of it

// How long the terminal has to answer what it shows: a remote one's round trip, and nothing
// more where it never answers.
constexpr int pixel_answer_ms = 300;

// Where the terminal's reply that starts at `from` in `got` ends, just past `final`; npos
// while its end has not come.
size_t reply_end(const std::string& got, size_t from, const char* final) {
    const size_t end = got.find(final, from);
    return end == std::string::npos ? end : end + std::strlen(final);
}

// What the terminal itself answers it shows, asked with the kitty graphics query and the
// primary device attributes (DA1, which every terminal answers, last): kitty where the query
// is answered OK, sixels where DA1 lists 4, else none; unknown without DA1's answer within
// pixel_answer_ms. Bytes around the answers are keys typed meanwhile, left in `got`.
enum class Answer { unknown, none, sixels, kitty };
Answer ask_terminal(std::string& got) {
    const char query[] = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\\033[c";
    write_out(query, sizeof query - 1);
    const long long deadline = monotonic_ms() + pixel_answer_ms;
    size_t da1 = std::string::npos;
    while (da1 == std::string::npos) {
        const long long left = deadline - monotonic_ms();
        pollfd in = {STDIN_FILENO, POLLIN, 0};
        if (left <= 0 || poll(&in, 1, static_cast<int>(left)) <= 0 || !(in.revents & POLLIN)) break;
        char chunk[256];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, static_cast<size_t>(n));
        da1 = got.find("\033[?");
        if (da1 != std::string::npos && got.find('c', da1) == std::string::npos) da1 = std::string::npos;
    }
    Answer answer = Answer::unknown;
    if (da1 != std::string::npos) {
        const size_t end = reply_end(got, da1, "c");
        // Built by appending: GCC 12 warns falsely of operator+ on a temporary here (-Wrestrict).
        std::string attributes = ";";
        attributes.append(got, da1 + 3, end - da1 - 4);
        attributes += ';';
        answer = attributes.find(";4;") != std::string::npos ? Answer::sixels : Answer::none;
        got.erase(da1, end - da1);
    }
    if (const size_t kitty = got.find("\033_G"); kitty != std::string::npos) {
        const size_t end = reply_end(got, kitty, "\033\\");
        if (end != std::string::npos) {
            if (answer != Answer::unknown && got.substr(kitty, end - kitty).find(";OK") != std::string::npos)
                answer = Answer::kitty;
            got.erase(kitty, end - kitty);
        }
    }
    return answer;
}

}  // namespace

// Where the terminal does not answer, where chafa's database places it from the environment
// (TERM and the like), which an environment inherited from elsewhere (a terminal's variables
// inside tmux) can mislead.
Pixels detect_pixels(std::string& typed) {
    term_info = chafa_term_db_detect(chafa_term_db_get_default(), environ);
    // chafa's own threads would start at every picture, one per core, each with a heap of its
    // own; glib keeps them for 15 s after.
    chafa_set_n_threads(1);
    const Answer answer = ask_terminal(typed);
    Pixels pixels = Pixels::none;
    if (answer == Answer::unknown) {
        if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
            pixels = Pixels::kitty;
        else if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
            pixels = Pixels::sixels;
    } else {
        pixels = answer == Answer::kitty ? Pixels::kitty : answer == Answer::sixels ? Pixels::sixels : Pixels::none;
        // The sequences to write them, where the database does not place the terminal.
        ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
        chafa_term_info_supplement(term_info, fallback);
        chafa_term_info_unref(fallback);
    }
    if (pixels == Pixels::none)
        report("dravenok: this terminal shows neither sixels nor kitty graphics; the picture is drawn in symbols");
    shown_in = pixels;
    return pixels;
}

const char* end_image(Pixels pixels) {
    return pixels == Pixels::none ? "" : pixels == Pixels::kitty ? "\033\\\033_Ga=d\033\\" : "\033\\";
}

void drop_pixel_canvas() {
    if (canvas) chafa_canvas_unref(canvas);
    canvas = nullptr;
}

void free_pixels() {
    drop_pixel_canvas();
    if (term_info) chafa_term_info_unref(term_info);
    term_info = nullptr;
    picture = {};
}

// The canvas lasts as long as the layout.
void draw_pixels(const Screen& s, const Rect& view, int x0, int y0, int cols, int rows, int cell_w, int cell_h,
                 int cursor_y, int cursor_x) {
    if (!canvas) {
        ChafaCanvasConfig* config = chafa_canvas_config_new();
        const ChafaPixelMode mode = shown_in == Pixels::kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_SIXELS;
        chafa_canvas_config_set_pixel_mode(config, mode);
        chafa_canvas_config_set_geometry(config, cols, rows);
        chafa_canvas_config_set_cell_geometry(config, cell_w, cell_h);
        canvas = chafa_canvas_new(config);
        chafa_canvas_config_unref(config);
    }
    const int width = view.x1 - view.x0, height = view.y1 - view.y0;
    picture.resize(static_cast<size_t>(width) * height * 3);
    std::array<uint8_t, max_width> colours;
    for (int y = 0; y < height; ++y) {
        render_colours(s, Rect{view.x0, view.y0 + y, view.x1, view.y0 + y + 1}, colours.data(), width);
        uint8_t* out = &picture[static_cast<size_t>(y) * width * 3];
        for (int x = 0; x < width; ++x, out += 3) {
            const uint32_t colour = pc_colours[colours[static_cast<size_t>(x)]];
            out[0] = static_cast<uint8_t>(colour >> 16);
            out[1] = static_cast<uint8_t>(colour >> 8);
            out[2] = static_cast<uint8_t>(colour);
        }
    }
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, picture.data(), width, height, width * 3);
    GString* image = chafa_canvas_print(canvas, term_info);
    std::string out;
    if (shown_in == Pixels::kitty) out += "\033_Ga=d\033\\";  // the previous picture
    out += tiparm(tigetstr("cup"), y0, x0);
    out.append(image->str, image->len);
    out += tiparm(tigetstr("cup"), cursor_y, cursor_x);
    write_out(out.data(), out.size());
    g_string_free(image, TRUE);
}

}  // namespace dravenok::terminal
