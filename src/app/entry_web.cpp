// The web page's process entry: the settings of the page's link, the adapter and the language
// as the native --adapter= and --lang= take them and the help screen's first values each as its field would take it,
// then the run of the program on the page. A value that is not taken is the page's notice,
// not an error: the program starts with its own. The page has no files: the small font is
// linked in (its bytes made from the font file by web/build.sh).
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/run.h"
#include "app/select.h"
#include "pc/graphics.h"
#include "program/program.h"

namespace dravenok {
extern const unsigned char small_font_bytes[];
extern const size_t small_font_size;
}  // namespace dravenok

namespace {

// The link's text for that setting into `out` (of `capacity` bytes, always ended by a NUL),
// and its length in bytes; -1 when the link has none.
// clang-format off
EM_JS(int, link_value, (const char* name, char* out, int capacity), {
    const value = Module.linkValue ? Module.linkValue(UTF8ToString(name)) : null;
    if (value === null) return -1;
    stringToUTF8(value, out, capacity);
    return lengthBytesUTF8(value);
});
// clang-format on

// Tells the page what became of the link's value: taken (`form` null), or not, with what its
// field takes.
// clang-format off
EM_JS(void, link_value_read, (const char* name, const char* form), {
    if (Module.linkValueRead) Module.linkValueRead(UTF8ToString(name), form ? UTF8ToString(form) : null);
});
// clang-format on

void read_link(dravenok::InitialValues& values) {
    for (const char* name : {"alfa", "beta", "otoceni", "posunuti", "zvetseni"}) {
        char text[16];  // the fields take 5 characters at most
        const int length = link_value(name, text, sizeof text);
        if (length < 0) continue;
        // A value cut short here, or with a NUL inside, is none the field would take either.
        const bool whole = length < static_cast<int>(sizeof text) && std::strlen(text) == static_cast<size_t>(length);
        const bool taken = whole && dravenok::parse_initial_value(name, text, values);
        link_value_read(name, taken ? nullptr : dravenok::initial_value_form(name));
    }
}

// What --NAME= takes, in the words of --help.
const char* choices_of(const char* option) {
    for (const dravenok::SettingInfo& s : dravenok::settings_table)
        if (std::strcmp(s.option, option) == 0) return s.help;
    return "";
}

// The settings with the link's adapter and language, each where the link has one the program
// takes, and the page told which; false with the error of the settings without them.
bool read_link_settings(dravenok::Settings& settings, std::string& error) {
    dravenok::Request request;
    char name[] = "dravenok";
    std::string taken[2];
    int count = 0;
    for (const char* option : {"adapter", "lang"}) {
        char text[16];
        const int length = link_value(option, text, sizeof text);
        if (length < 0) continue;
        std::string given = std::string("--") + option + "=" + text;
        char* argv[] = {name, given.data(), nullptr};
        const bool whole = length < static_cast<int>(sizeof text) && std::strlen(text) == static_cast<size_t>(length);
        const bool ok = whole && dravenok::read_settings(2, argv, settings, request, error);
        link_value_read(option, ok ? nullptr : choices_of(option));
        if (ok) taken[count++] = given;
    }
    char* argv[] = {name, count > 0 ? taken[0].data() : nullptr, count > 1 ? taken[1].data() : nullptr, nullptr};
    return dravenok::read_settings(1 + count, argv, settings, request, error);
}

}  // namespace

int main() {
    dravenok::Settings settings;
    std::string error;
    const dravenok::Host* host = nullptr;
    if (read_link_settings(settings, error))
        host =
            settings.host ? dravenok::find_host(*settings.host, settings.host_from, error) : dravenok::default_host();
    if (!host) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    read_link(settings.initial);
    dravenok::link_small_font(dravenok::small_font_bytes, dravenok::small_font_size);
    return dravenok::run_program(settings, *host, dravenok::main);
}
