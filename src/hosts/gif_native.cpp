// The GIF encoder of the native program: giflib writing into memory through its output
// function. Each call opens an encoder of its own, so nothing of giflib outlives a call.
#include <gif_lib.h>

#include "hosts/gif.h"
#include "pc/screen.h"

namespace dravenok {
namespace {

int append(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

struct Palette {
    ColorMapObject* map = GifMakeMapObject(16, nullptr);
    Palette() {
        if (!map) return;
        for (int i = 0; i < 16; ++i)
            map->Colors[i] = {static_cast<GifByteType>(pc_colours[i] >> 16),
                              static_cast<GifByteType>(pc_colours[i] >> 8), static_cast<GifByteType>(pc_colours[i])};
    }
    ~Palette() { GifFreeMapObject(map); }
};

// An encoder writing at the end of `out`, past its screen descriptor; that stays in `out`
// only for the file's header (a frame's encoder needs it as its starting state).
struct Encoder {
    std::vector<uint8_t>& out;
    GifFileType* gif = nullptr;

    Encoder(int width, int height, std::vector<uint8_t>& bytes, bool header) : out(bytes) {
        const size_t start = out.size();
        int error;
        gif = EGifOpen(&out, append, &error);
        if (!gif) return;
        EGifSetGifVersion(gif, true);
        const Palette palette;
        if (!palette.map || EGifPutScreenDesc(gif, width, height, 4, 0, palette.map) != GIF_OK) close();
        if (!header) out.resize(start);
    }
    // Closing writes a trailer: the recorder keeps one of its own, so it is taken off again.
    void close() {
        if (!gif) return;
        const size_t end = out.size();
        int error;
        EGifCloseFile(gif, &error);
        gif = nullptr;
        out.resize(end);
    }
    ~Encoder() { close(); }
};

}  // namespace

bool append_gif_header(int width, int height, std::vector<uint8_t>& out) {
    Encoder e(width, height, out, true);
    GifFileType* gif = e.gif;
    if (!gif) return false;
    static const GifByteType loop[] = {1, 0, 0};  // sub-block 1: play forever
    const bool ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
                    EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK &&
                    EGifPutExtensionTrailer(gif) == GIF_OK;
    return ok;
}

bool append_gif_frame(const GifFrame& f, std::vector<uint8_t>& out) {
    Encoder e(f.left + f.width, f.top + f.height, out, false);
    GifFileType* gif = e.gif;
    if (!gif) return false;
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = static_cast<int>(f.disposal);
    gcb.DelayTime = f.delay_cs;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&gcb, extension);
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_OK &&
              EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < f.height; ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(f.pixels + static_cast<size_t>(y) * f.width), f.width) ==
             GIF_OK;
    return ok;
}

}  // namespace dravenok
