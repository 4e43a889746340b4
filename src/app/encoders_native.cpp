// The encoders' module, loaded when the first picture is written, and the GIF encoder of the
// native program through it.
#include "pictures/encoders.h"

#include <string>

#include "app/modules.h"
#include "pc/runtime.h"

namespace dravenok {

const Encoders* encoders() {
    static const Encoders* loaded = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string error;
        loaded = static_cast<const Encoders*>(load_module("encoders", "dravenok_encoders", "the picture encoders", error));
        if (!loaded) report("%s", error.c_str());
    }
    return loaded;
}

bool append_gif_header(int width, int height, std::vector<uint8_t>& out) {
    const Encoders* e = encoders();
    return e && e->gif_header(width, height, out);
}

bool append_gif_frame(const GifFrame& frame, std::vector<uint8_t>& out) {
    const Encoders* e = encoders();
    return e && e->gif_frame(frame, out);
}

}  // namespace dravenok
