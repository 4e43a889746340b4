// Reading GIFs back for the tests.
#include "gif_movie.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstring>

namespace dravenok::test {

// Decodes the whole file first, then replays its frames in order on one canvas. On failure the
// result carries the decoder's message and no frames; a frame that cannot be replayed ends the
// loop early, so the error then stands beside the frames already played.
GifMovie read_gif(const std::string& path, bool keep_pictures) {
    GifMovie movie;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        movie.error = GifErrorString(error);
        return movie;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        movie.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return movie;
    }
    movie.width = gif->SWidth;
    movie.height = gif->SHeight;
    // The loop is an application extension ahead of the first frame (giflib keeps it with
    // that frame), its sub-block 1 with a count of 0: forever.
    if (gif->ImageCount > 0) {
        const SavedImage& first = gif->SavedImages[0];
        // The identifier and its data are neighbouring blocks, so the scan stops one short of the
        // end and reads nothing when there are fewer than two.
        for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
            const ExtensionBlock& e = first.ExtensionBlocks[i];
            const ExtensionBlock& loop = first.ExtensionBlocks[i + 1];
            if (e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
                std::memcmp(e.Bytes, "NETSCAPE2.0", 11) == 0)
                movie.loops = loop.ByteCount == 3 && loop.Bytes[0] == 1 && loop.Bytes[1] == 0 && loop.Bytes[2] == 0;
        }
    }
    const size_t size = static_cast<size_t>(movie.width) * movie.height;
    const uint32_t background = 0;
    std::vector<uint32_t> canvas(size, background), saved;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        // A frame without a graphics control extension is drawn with these values; a
        // TransparentColor left at zero would make palette index 0 see-through.
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || d.Interlace) {
            movie.error = "a frame without colours, or interlaced";
            break;
        }
        // Kept from before the drawing for two uses: finding the pixels this frame changed, and
        // undoing the frame when its disposal is "previous".
        saved = canvas;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
                const int cx = d.Left + x, cy = d.Top + y;
                // A transparent pixel leaves what earlier frames drew, and parts of the frame
                // beyond the canvas are clipped.
                if (index == gcb.TransparentColor || cx >= movie.width || cy >= movie.height) continue;
                // The remainder keeps the index inside the table: index 5 in a map of 4 colours
                // reads colour 1.
                const GifColorType c = map->Colors[index % map->ColorCount];
                canvas[static_cast<size_t>(cy) * movie.width + cx] =
                    uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
            }
        // Starts inside out, so a frame that changes nothing keeps x0 >= x1. The far edges are
        // exclusive: a single change at (3, 2) gives 3, 2, 4, 3.
        int x0 = movie.width, y0 = movie.height, x1 = 0, y1 = 0;
        for (int y = 0; y < movie.height; ++y)
            for (int x = 0; x < movie.width; ++x)
                if (canvas[static_cast<size_t>(y) * movie.width + x] !=
                    saved[static_cast<size_t>(y) * movie.width + x]) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x + 1);
                    y0 = std::min(y0, y);
                    y1 = y + 1;
                }
        // Recorded before the disposal below, which only prepares the canvas for the next frame.
        movie.frames.push_back({keep_pictures ? canvas : std::vector<uint32_t>{}, d.Left, d.Top, d.Width, d.Height,
                                gcb.DelayTime, gcb.DisposalMode, x0, y0, x1, y1});
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = saved;
        } else if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            // Clears the frame's whole rectangle, its transparent pixels included, to the canvas's
            // starting 0 rather than to a colour from the file.
            for (int y = d.Top; y < d.Top + d.Height && y < movie.height; ++y)
                for (int x = d.Left; x < d.Left + d.Width && x < movie.width; ++x)
                    canvas[static_cast<size_t>(y) * movie.width + x] = background;
        }
    }
    DGifCloseFile(gif, &error);
    return movie;
}

std::vector<uint32_t> stretch_rows(const std::vector<uint32_t>& picture, int width, int height, int canvas_height) {
    std::vector<uint32_t> out;
    for (int r = 0; r < canvas_height; ++r) {
        // Integer division gives the floor: with 350 rows on 480, canvas rows 0 and 1 both show
        // row 0, row 2 shows row 1, and row 479 shows row 349.
        const auto row = picture.begin() + static_cast<ptrdiff_t>(r * height / canvas_height) * width;
        out.insert(out.end(), row, row + width);
    }
    return out;
}

// Both failure returns come before width and height are assigned, so the caller's values then stay
// as they were.
std::vector<uint32_t> read_png_rgb(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Must precede PNG_IMAGE_SIZE, which depends on the format; palette images too arrive as three
    // bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    std::vector<uint32_t> rgb(bytes.size() / 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return rgb;
}

}  // namespace dravenok::test
