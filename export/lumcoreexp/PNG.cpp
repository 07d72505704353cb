/*
 * Encodes rows of samples with libpng and sends the result to a C++ stream. The two writer methods
 * hand encode a callback that fills one 8-bit row, in RGB or in grey. Library calls run inside
 * Encoder::run; the callbacks store a message in PngState and jump back there, and fail frees the
 * libpng structures and throws. A stream exception ends as IOException, an error or warning from
 * libpng as Exception.
 */
#include "export/lumcoreexp/PNG.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "export/lumcoreexp/Streams.h"
#include "lumcore/base/Exception.h"

namespace Lumora {

namespace {

// What the libpng callbacks share. They longjmp back to the frame that made
// the library call; only trivially destructible state lives between the two.
struct PngState {
    std::ostream* out;
    std::jmp_buf jump;
    bool streamFailed;
    char message[512];
};

PngState& stateOf(png_structp png) {
    // Works because Encoder::create gives libpng the address of its state_ as the error pointer;
    // the write and flush callbacks find the stream the same way.
    return *static_cast<PngState*>(png_get_error_ptr(png));
}

[[noreturn]] void png_throw_error(png_structp png, png_const_charp message) {
    PngState& state = stateOf(png);
    // Copied so that the text survives the jump; anything beyond 511 characters is cut off.
    std::snprintf(state.message, sizeof state.message, "%s", message ? message : "");
    std::longjmp(state.jump, 1);
}

// A warning means the image would not come out as asked; treat it as an error.
void png_throw_warning(png_structp png, png_const_charp message) {
    png_throw_error(png, message);
}

void recordStreamFailure(png_structp png, const char* text) {
    PngState& state = stateOf(png);
    state.streamFailed = true;
    std::snprintf(state.message, sizeof state.message, "%s", text);
}

[[noreturn]] void streamFailed(png_structp png) {
    // Jumps directly instead of through png_error, whose message would replace the one
    // recordStreamFailure has stored.
    std::longjmp(stateOf(png).jump, 1);
}

void png_ostream_write(png_structp png, png_bytep data, png_size_t length) {
    bool failed = false;
    try {
        stateOf(png).out->write(reinterpret_cast<const char*>(data),
                                static_cast<std::streamsize>(length));
    } catch (const std::ios_base::failure&) {
        recordStreamFailure(png, writeFailureText().c_str());
        failed = true;
    } catch (...) {
        recordStreamFailure(png, "stream write failed");
        failed = true;
    }
    // The jump waits until the handler has ended; leaving the handler by longjmp would skip the
    // release of the caught exception.
    if (failed) {
        streamFailed(png);
    }
}

void png_ostream_flush(png_structp png) {
    bool failed = false;
    try {
        stateOf(png).out->flush();
    } catch (const std::ios_base::failure&) {
        recordStreamFailure(png, writeFailureText().c_str());
        failed = true;
    } catch (...) {
        recordStreamFailure(png, "stream flush failed");
        failed = true;
    }
    if (failed) {
        streamFailed(png);
    }
}

// Owns the write and info structures so that every way out destroys them.
class Encoder {
public:
    explicit Encoder(std::ostream& out) {
        state_.out = &out;
        state_.streamFailed = false;
        state_.message[0] = '\0';
    }
    ~Encoder() { destroy(); }
    // libpng holds the address of state_, so an Encoder must stay where it is.
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    void create() {
        run([](Encoder* self) {
            // libpng refuses a structure for a mismatched version string, so
            // pass the one of the headers built against.
            self->png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &self->state_,
                                                 png_throw_error, png_throw_warning);
        });
        if (!png_) {
            throw Exception("unable to create PNG write ptr");
        }
        // A separate step after the null check, because the info structure is made from the write
        // structure.
        run([](Encoder* self) { self->info_ = png_create_info_struct(self->png_); });
        if (!info_) {
            destroy();
            throw Exception("unable to create PNG info ptr");
        }
        run([](Encoder* self) {
            png_set_write_fn(self->png_, self->state_.out, png_ostream_write, png_ostream_flush);
        });
    }

    png_structp png() { return png_; }
    png_infop info() { return info_; }

    // Runs one library call. Nothing with a destructor may live in `call`.
    template <class Call>
    void run(Call call) {
        if (!guarded(call)) {
            fail();
        }
    }

private:
    template <class Call>
    bool guarded(Call& call) {
        // Armed for each call, since the jump is valid only while this frame is active.
        if (setjmp(state_.jump) != 0) {
            return false;
        }
        call(this);
        return true;
    }

    [[noreturn]] void fail() {
        const std::string message(state_.message);
        destroy();
        if (state_.streamFailed) {
            throw IOException(message);
        }
        throw Exception(message);
    }

    void destroy() {
        if (png_) {
            // info_ is still null when its creation failed; libpng then frees the write structure
            // alone.
            png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
        }
        // Cleared so that a second call, from the destructor after fail, finds nothing to free.
        png_ = nullptr;
        info_ = nullptr;
    }

    PngState state_{};
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

PNG::PNG(std::ostream& out, IOListener* listener, int width, int height)
    : Raster(out, listener, width, height, false) {}

PNG::PNG(std::ostream& out, int width, int height) : Raster(out, width, height, false) {}

PNG::PNG(std::ostream& out, IOListener* listener, int width, int height, int hres, int vres)
    : Raster(out, listener, width, height, hres, vres, false) {}

PNG::PNG(std::ostream& out, int width, int height, int hres, int vres)
    : Raster(out, width, height, hres, vres, false) {}

PNG::~PNG() = default;

// libpng refuses sizes beyond its limits only once the header is written.
void PNG::checkColourSize() const {
    if (width_ > PNG_USER_WIDTH_MAX) {
        throw Exception("Image width exceeds user limit in IHDR");
    }
    if (height_ > PNG_USER_HEIGHT_MAX) {
        throw Exception("Image height exceeds user limit in IHDR");
    }
}

template <class FillRow>
void PNG::encode(bool colour, FillRow fillRow) {
    Encoder encoder(out_);
    encoder.create();
    png_structp png = encoder.png();
    png_infop info = encoder.info();
    const int width = width_ < 0 ? 0 : width_;
    const int height = height_ < 0 ? 0 : height_;
    // libpng writes nothing before png_write_info, so a header refused by png_set_IHDR, such as
    // one with width 0, ends as Exception before any PNG byte goes out.
    encoder.run([=](Encoder*) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
    });
    // Three bytes a pixel in colour, one in grey, with no padding at the end of the row.
    std::vector<png_byte> row(static_cast<std::size_t>(width) * (colour ? 3 : 1));
    png_bytep rowPointer = row.data();
    for (int y = 0; y < height; ++y) {
        // Runs outside encoder.run, so an exception from the callback unwinds normally and the
        // encoder is destroyed.
        fillRow(y, row.data());
        encoder.run([=](Encoder*) { png_write_row(png, rowPointer); });
        progress(y + 1);
    }
    // Writes the end chunk; the null pointer means there is no further information to store after
    // the picture.
    encoder.run([=](Encoder*) { png_write_end(png, nullptr); });
}

void PNG::writeRaster(const IntArray& pixels) {
    start();
    const std::size_t width = width_ < 0 ? 0 : static_cast<std::size_t>(width_);
    encode(true, [&](int y, png_bytep row) {
        // Rows lie width words apart without padding. The top byte of a word is dropped:
        // 0x80102030 gives 0x10, 0x20, 0x30.
        const std::uint32_t* from = pixels.words.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            *row++ = static_cast<png_byte>(from[x] >> 16);
            *row++ = static_cast<png_byte>(from[x] >> 8);
            *row++ = static_cast<png_byte>(from[x]);
        }
    });
    finish();
}

void PNG::writeMonochromeBitmap(const ByteArray& bitmap) {
    start();
    const int width = width_ < 0 ? 0 : width_;
    const std::size_t rowBytes = static_cast<std::size_t>(bytesPerRow());
    encode(false, [&](int y, png_bytep row) {
        const std::uint8_t* from = bitmap.bytes.data() + static_cast<std::size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            // Expands one bit to a whole grey byte: x = 13 tests byte 1 with bits[5], and a set
            // bit gives black.
            row[x] = (from[x / 8] & bits[x % 8]) ? 0x00 : 0xFF;
        }
    });
    finish();
}

}  // namespace Lumora
