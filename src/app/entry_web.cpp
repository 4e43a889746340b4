// The web page's process entry: the settings of the page's link, the adapter as the native
// --adapter= takes it and the help screen's first values each as its field would take it,
// then the run of the program on the page. A value that is not taken is the page's notice,
// not an error: the program starts with its own.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/files.h"
#include "app/run.h"
#include "app/select.h"
#include "pc/graphics.h"
#include "program/program.h"

namespace {

// The link's text for that setting into `out` (of `capacity` bytes, always ended by a NUL),
// and its length in bytes; -1 when the link has none.
EM_JS(int, link_value, (const char* name, char* out, int capacity), {
    const value = Module.linkValue ? Module.linkValue(UTF8ToString(name)) : null;
    if (value === null) return -1;
    stringToUTF8(value, out, capacity);
    return lengthBytesUTF8(value);
});

// Tells the page what became of the link's value: taken (`form` null), or not, with what its
// field takes.
EM_JS(void, link_value_read, (const char* name, const char* form), {
    if (Module.linkValueRead) Module.linkValueRead(UTF8ToString(name), form ? UTF8ToString(form) : null);
});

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

// What --adapter= takes, in the words of --help.
const char* adapter_choices() {
    for (const dravenok::SettingInfo& s : dravenok::settings_table)
        if (std::strcmp(s.option, "adapter") == 0) return s.help;
    return "";
}

// The settings with the link's adapter, when it has one the program takes, and the page told
// which; false with the error of the settings without it.
bool read_link_settings(dravenok::Settings& settings, std::string& error) {
    dravenok::Request request;
    char name[] = "dravenok";
    char text[16];
    const int length = link_value("adapter", text, sizeof text);
    if (length >= 0) {
        std::string option = std::string("--adapter=") + text;
        char* argv[] = {name, option.data(), nullptr};
        const bool whole = length < static_cast<int>(sizeof text) && std::strlen(text) == static_cast<size_t>(length);
        const bool taken = whole && dravenok::read_settings(2, argv, settings, request, error);
        link_value_read("adapter", taken ? nullptr : adapter_choices());
        if (taken) return true;
    }
    char* argv[] = {name, nullptr};
    return dravenok::read_settings(1, argv, settings, request, error);
}

}  // namespace

int main() {
    dravenok::Settings settings;
    std::string error;
    const dravenok::Host* host = nullptr;
    if (read_link_settings(settings, error))
        host = settings.host ? dravenok::find_host(*settings.host, settings.host_from, error) : dravenok::default_host();
    if (!host) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    read_link(settings.initial);
    dravenok::set_font_dirs(dravenok::data_dirs());
    return dravenok::run_program(settings, *host, dravenok::main);
}
