// The native program's picture encoders: what it writes with libpng, zlib and giflib.
//
// PNG: zlib deflates each band of rows on its own (no match reaches into another band) and
// ends it on a byte with an empty stored block, so that the bands of one write, in order,
// behind the zlib header, make one stream: its last block an empty final one, its checksum
// combined from the bands'. libpng writes the chunks.
// Deflate runs at zlib's fastest level with run-length matches only: pictures of a few colours
// in long runs compress as well that way as at the default level, four times slower.
//
// GIF: giflib writes the file's beginning into memory through its output function, opening an
// encoder of its own, so nothing of giflib outlives a call. A frame is written here, its LZW
// coding with a table of each code's longer strings indexed by the next colour number (giflib's
// hashed table took 6 ns a pixel, the most of a recorded frame's time).
#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "pc/screen.h"
#include "pictures/gif.h"
#include "pictures/png_picture.h"
#include "system/report.h"

namespace dravenok {

bool PngPicture::deflate_stale_bands() {
    if (!stream_) {
        stream_ = new z_stream{};
        // A window of 8 KB holds a whole band (at most 16 rows of 321 bytes).
        if (deflateInit2(stream_, 1, Z_DEFLATED, -13, 5, Z_RLE) != Z_OK) {
            delete stream_;
            stream_ = nullptr;
            return false;
        }
    }
    for (size_t i = 0; i < bands_.size(); ++i) {
        Band& b = bands_[i];
        if (!b.stale) continue;
        const size_t first = i * band_rows, count = std::min<size_t>(band_rows, height_ - first);
        uint8_t* in = &rows_[first * row_bytes_];
        const uLong size = static_cast<uLong>(count * row_bytes_);
        deflateReset(stream_);
        b.deflated.resize(deflateBound(stream_, size) + 16);  // and the flush's empty block
        stream_->next_in = in;
        stream_->avail_in = static_cast<uInt>(size);
        stream_->next_out = b.deflated.data();
        stream_->avail_out = static_cast<uInt>(b.deflated.size());
        if (deflate(stream_, Z_SYNC_FLUSH) != Z_OK || stream_->avail_in != 0 || stream_->avail_out == 0) return false;
        b.deflated.resize(b.deflated.size() - stream_->avail_out);
        b.adler = static_cast<uint32_t>(adler32(1, in, static_cast<uInt>(size)));
        b.stale = false;
    }
    return true;
}

namespace {

// What libpng said of the write that failed: its words, and the system's error number of a
// write that failed under it.
struct PngError {
    int error = 0;
    char text[128] = "";
};

// libpng's errors end the write (its own text is kept for the one message of the failure);
// its warnings go out as the program's messages.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* e = static_cast<PngError*>(png_get_error_ptr(png));
    e->error = errno;
    std::snprintf(e->text, sizeof e->text, "libpng: %s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp message) { report("dravenok: libpng: %s", message); }

}  // namespace

PngPicture::~PngPicture() {
    if (!stream_) return;
    deflateEnd(stream_);
    delete stream_;
}

bool PngPicture::write(FILE* f) {
    failure_.clear();
    if (width_ < 1 || height_ < 1) {
        std::fclose(f);
        failure_ = "an empty picture";
        errno = 0;
        return false;
    }
    PngError failed;
    errno = 0;
    png_structp png = deflate_stale_bands()
                          ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &failed, on_png_error, on_png_warning)
                          : nullptr;
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 4,
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color palette[16];
        for (size_t i = 0; i < 16; ++i) {
            palette[i].red = static_cast<png_byte>(pc_colours[i] >> 16);
            palette[i].green = static_cast<png_byte>(pc_colours[i] >> 8);
            palette[i].blue = static_cast<png_byte>(pc_colours[i]);
        }
        png_set_PLTE(png, info, palette, 16);
        png_write_info(png, info);

        // One IDAT: the zlib header (deflate, 32 KB window at most, fastest), the bands, an
        // empty final block of fixed codes, the checksum of all the rows.
        static const png_byte zlib_header[2] = {0x78, 0x01}, final_block[2] = {0x03, 0x00};
        uLong adler = adler32(0, nullptr, 0);
        size_t length = sizeof zlib_header + sizeof final_block + 4;
        for (size_t i = 0; i < bands_.size(); ++i) {
            const size_t rows = std::min<size_t>(band_rows, height_ - i * band_rows);
            adler = adler32_combine(adler, bands_[i].adler, static_cast<z_off_t>(rows * row_bytes_));
            length += bands_[i].deflated.size();
        }
        const png_byte checksum[4] = {static_cast<png_byte>(adler >> 24), static_cast<png_byte>(adler >> 16),
                                      static_cast<png_byte>(adler >> 8), static_cast<png_byte>(adler)};
        png_write_chunk_start(png, reinterpret_cast<png_const_bytep>("IDAT"), static_cast<png_uint_32>(length));
        png_write_chunk_data(png, zlib_header, sizeof zlib_header);
        for (const Band& b : bands_) png_write_chunk_data(png, b.deflated.data(), b.deflated.size());
        png_write_chunk_data(png, final_block, sizeof final_block);
        png_write_chunk_data(png, checksum, sizeof checksum);
        png_write_chunk_end(png);
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(f) == 0;
    if (closed && ok) return true;
    // The first failure's reason: a write under libpng, libpng itself, else the closing's.
    int error = closed ? 0 : errno;
    if (failed.error) error = failed.error;
    failure_ = error ? std::strerror(error) : failed.text[0] ? failed.text : "the PNG encoder failed";
    errno = error;
    return false;
}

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

// An encoder writing the file's header at the end of `out`.
struct Encoder {
    GifFileType* gif = nullptr;

    Encoder(int width, int height, std::vector<uint8_t>& out) {
        int error;
        gif = EGifOpen(&out, append, &error);
        if (!gif) return;
        EGifSetGifVersion(gif, true);
        const Palette palette;
        if (!palette.map || EGifPutScreenDesc(gif, width, height, 4, 0, palette.map) != GIF_OK) close();
    }
    // Closing writes a trailer: the recorder keeps one of its own, so it is taken off again.
    void close() {
        if (!gif) return;
        auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
        const size_t end = out->size();
        int error;
        EGifCloseFile(gif, &error);
        gif = nullptr;
        out->resize(end);
    }
    ~Encoder() { close(); }
};

}  // namespace

bool append_gif_header(int width, int height, std::vector<uint8_t>& out) {
    Encoder e(width, height, out);
    GifFileType* gif = e.gif;
    if (!gif) return false;
    static const GifByteType loop[] = {1, 0, 0};  // sub-block 1: play forever
    const bool ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
                    EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    return ok;
}

namespace {

void put16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The LZW codes of 4-bit pixels, packed from the lowest bit up into sub-blocks of 255 bytes,
// written into room made beforehand for the most they can take.
class Lzw {
  public:
    Lzw(std::vector<uint8_t>& out, size_t codes) : out_(out), start_(out.size()) {
        out_.resize(start_ + codes * 12 / 8 + 2 + (codes * 12 / 8 + 2) / 255 + 2);
        at_ = &out_[start_];
    }

    void code(unsigned value, int bits) {
        buffer_ |= static_cast<uint64_t>(value) << filled_;
        filled_ += bits;
        while (filled_ >= 8) {
            byte(static_cast<uint8_t>(buffer_));
            buffer_ >>= 8;
            filled_ -= 8;
        }
    }
    void finish() {
        if (filled_ > 0) byte(static_cast<uint8_t>(buffer_));
        if (block_ > 0) at_[-static_cast<ptrdiff_t>(block_) - 1] = static_cast<uint8_t>(block_);
        *at_++ = 0;
        out_.resize(static_cast<size_t>(at_ - out_.data()));
    }

  private:
    void byte(uint8_t b) {
        if (block_ == 0) ++at_;  // the sub-block's length, set when it is full or ends
        *at_++ = b;
        if (++block_ == 255) {
            at_[-256] = 255;
            block_ = 0;
        }
    }
    std::vector<uint8_t>& out_;
    size_t start_;
    uint8_t* at_;
    uint64_t buffer_ = 0;
    int filled_ = 0;
    size_t block_ = 0;
};

// The strings of the code table: longer[code][colour] is the code of that string followed by
// the colour, 0 while it has none (no code is ever the longer string of another as 0).
constexpr unsigned colour_bits = 4, clear_code = 1u << colour_bits, end_code = clear_code + 1, max_code = 4095;
uint16_t longer[max_code + 1][1u << colour_bits];

void forget_strings(unsigned last) {
    std::memset(longer, 0, sizeof longer[0] * clear_code);
    if (last > end_code) std::memset(longer[end_code + 1], 0, sizeof longer[0] * (last - end_code));
}

void append_lzw(const uint8_t* pixels, size_t count, std::vector<uint8_t>& out) {
    out.push_back(colour_bits);  // the minimum code size
    // A code a pixel at most, a clear code every 4078, the first and the end.
    Lzw lzw(out, count + count / (max_code - end_code) + 3);
    int bits = colour_bits + 1;
    unsigned last = end_code;  // the newest code in the table
    lzw.code(clear_code, bits);
    unsigned string = pixels[0] & 15;
    for (size_t i = 1; i < count; ++i) {
        const unsigned colour = pixels[i] & 15;
        if (const unsigned next = longer[string][colour]) {
            string = next;
            continue;
        }
        lzw.code(string, bits);
        longer[string][colour] = static_cast<uint16_t>(++last);
        if (last >= (1u << bits)) ++bits;
        if (last == max_code) {
            lzw.code(clear_code, bits);
            forget_strings(last);
            bits = colour_bits + 1;
            last = end_code;
        }
        string = colour;
    }
    lzw.code(string, bits);
    lzw.code(end_code, bits);
    lzw.finish();
    forget_strings(last);
}

}  // namespace

bool append_gif_frame(const GifFrame& f, std::vector<uint8_t>& out) {
    if (f.width < 1 || f.height < 1) return false;
    for (uint8_t b : {0x21, 0xF9, 0x04}) out.push_back(b);
    out.push_back(gce_packed_byte(f.disposal));
    put16(out, f.delay_cs);
    for (uint8_t b : {0x00, 0x00}) out.push_back(b);  // no transparent colour; the block's end
    out.push_back(0x2C);
    for (int v : {f.left, f.top, f.width, f.height}) put16(out, v);
    out.push_back(0x00);  // the global colours, not interlaced
    append_lzw(f.pixels, static_cast<size_t>(f.width) * static_cast<size_t>(f.height), out);
    return true;
}

}  // namespace dravenok
