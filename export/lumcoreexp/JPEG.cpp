/*
 * Feeds rows of samples to libjpeg and sends the compressed bytes to a C++ stream. Each writer
 * method hands compress a callback that fills one row, from a pixel array, a page drawn in bands
 * or a 1-bit bitmap. Library calls go through Compressor::run, which turns libjpeg's error jump
 * into a C++ exception. The Destination callbacks empty a buffer into the stream; a failure there
 * ends as IOException, other library errors as Exception.
 */
#include "export/lumcoreexp/JPEG.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "export/lumcoreexp/Streams.h"
#include "lumcore/base/Exception.h"

namespace Lumora {

namespace {

constexpr std::size_t bufferSize = 4096;

// The error manager longjmps back to the frame that started the library call;
// only trivially destructible state lives between the two.
struct ErrorManager {
    // Must stay the first member: cinfo->err points at base, and errorsOf casts that pointer back
    // to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool streamFailed;
    char message[JMSG_LENGTH_MAX + 256];
};

struct Destination {
    // First for the same reason as in ErrorManager: the callbacks cast cinfo->dest back to
    // Destination.
    jpeg_destination_mgr base;
    std::ostream* out;
    JOCTET* buffer;
};

ErrorManager& errorsOf(j_common_ptr cinfo) {
    return *reinterpret_cast<ErrorManager*>(cinfo->err);
}

[[noreturn]] void onError(j_common_ptr cinfo) {
    ErrorManager& errors = errorsOf(cinfo);
    if (!errors.streamFailed) {
        (*cinfo->err->format_message)(cinfo, errors.message);
    }
    // error_exit must not return to libjpeg. The jump lands in Compressor::guarded, whose frame is
    // still active because the library call runs inside it.
    std::longjmp(errors.jump, 1);
}

// Warnings and trace messages are not errors; the default would print them.
void onMessage(j_common_ptr, int) {}

// Writes n bytes; false when the stream failed or wrote short. A stream
// failure keeps its own text for the caller's IOException.
bool writeOut(j_compress_ptr cinfo, std::size_t n) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    ErrorManager& errors = errorsOf(reinterpret_cast<j_common_ptr>(cinfo));
    try {
        const std::streampos before = dest->out->tellp();
        dest->out->write(reinterpret_cast<const char*>(dest->buffer),
                         static_cast<std::streamsize>(n));
        // A stream that cannot tell its position (a pipe) answers -1 both
        // times; its state alone says whether the write went through.
        if (before == std::streampos(-1)) {
            return true;
        }
        // A stream that fails without throwing answers -1 here, so the difference cannot equal n
        // and the failure is noticed.
        return dest->out->tellp() - before == static_cast<std::streamoff>(n);
    } catch (const std::ios_base::failure&) {
        errors.streamFailed = true;
        std::snprintf(errors.message, sizeof errors.message, "%s", writeFailureText().c_str());
    } catch (...) {
        errors.streamFailed = true;
        std::snprintf(errors.message, sizeof errors.message, "%s", "stream write failed");
    }
    return false;
}

[[noreturn]] void writeFailed(j_compress_ptr cinfo) {
    // Sets msg_code to JERR_FILE_WRITE, which Compressor::fail looks for, and leaves through
    // onError. The abort only satisfies [[noreturn]].
    ERREXIT(cinfo, JERR_FILE_WRITE);
    std::abort();
}

void initDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    // Taken from the image pool, which libjpeg frees when the image is finished or the compressor
    // destroyed.
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, bufferSize));
    dest->base.next_output_byte = dest->buffer;
    dest->base.free_in_buffer = bufferSize;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    // Writes the whole buffer whatever free_in_buffer says, since libjpeg does not keep that field
    // current when it calls this.
    if (!writeOut(cinfo, bufferSize)) {
        writeFailed(cinfo);
    }
    dest->base.next_output_byte = dest->buffer;
    dest->base.free_in_buffer = bufferSize;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    // Bytes waiting in the last, partly filled buffer: with 1096 free, 4096 - 1096 = 3000 are
    // written.
    const std::size_t pending = bufferSize - dest->base.free_in_buffer;
    if (pending > 0 && !writeOut(cinfo, pending)) {
        writeFailed(cinfo);
    }
    bool failed = false;
    try {
        dest->out->flush();
        // Also finds an earlier failure on a stream without a position, for which writeOut reports
        // success.
        failed = dest->out->fail();
    } catch (const std::ios_base::failure&) {
        ErrorManager& errors = errorsOf(reinterpret_cast<j_common_ptr>(cinfo));
        errors.streamFailed = true;
        std::snprintf(errors.message, sizeof errors.message, "%s", writeFailureText().c_str());
        failed = true;
    }
    // Raised only after the handler has ended, because a jump out of it would skip the release of
    // the caught exception.
    if (failed) {
        writeFailed(cinfo);
    }
}

// Owns the compressor so that every way out destroys it.
class Compressor {
public:
    Compressor() {
        // jpeg_std_error fills in the defaults first, then two are replaced. err has to be set
        // before jpeg_create_compress, which may already report errors through it.
        cinfo_.err = jpeg_std_error(&errors_.base);
        errors_.base.error_exit = onError;
        errors_.base.emit_message = onMessage;
        errors_.streamFailed = false;
        errors_.message[0] = '\0';
    }
    ~Compressor() {
        if (created_) {
            jpeg_destroy_compress(&cinfo_);
        }
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    jpeg_compress_struct* get() { return &cinfo_; }

    // Runs one library call. Nothing with a destructor may live in `call`.
    template <class Call>
    void run(Call call) {
        if (!guarded(call)) {
            fail();
        }
    }

    void create() {
        run([](Compressor* self) {
            jpeg_create_compress(&self->cinfo_);
            self->created_ = true;
        });
    }

private:
    template <class Call>
    bool guarded(Call& call) {
        // Armed anew for each call, since a jump buffer is valid only while the function that
        // called setjmp is still running.
        if (setjmp(errors_.jump) != 0) {
            return false;
        }
        call(this);
        return true;
    }

    [[noreturn]] void fail() {
        const bool writeError = errors_.streamFailed || errors_.base.msg_code == JERR_FILE_WRITE;
        const std::string message(errors_.message);
        if (created_) {
            jpeg_destroy_compress(&cinfo_);
        }
        created_ = false;
        if (writeError) {
            throw IOException(message);
        }
        throw Exception(message);
    }

    jpeg_compress_struct cinfo_{};
    ErrorManager errors_{};
    bool created_ = false;
};

}  // namespace

void jpeg_ostream_dest(jpeg_compress_struct* cinfo, std::ostream* out) {
    if (cinfo->dest == nullptr) {
        // The permanent pool keeps the destination until the compressor is destroyed, so another
        // image can reuse it; the buffer is allocated again for each image.
        cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(Destination)));
    }
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->base.init_destination = initDestination;
    dest->base.empty_output_buffer = emptyOutputBuffer;
    dest->base.term_destination = termDestination;
    dest->out = out;
    dest->buffer = nullptr;
}

JPEG::JPEG(std::ostream& out, IOListener* listener, int width, int height)
    : Raster(out, listener, width, height, false) {}

JPEG::JPEG(std::ostream& out, int width, int height) : Raster(out, width, height, false) {}

JPEG::JPEG(std::ostream& out, IOListener* listener, int width, int height, int hres, int vres)
    : Raster(out, listener, width, height, hres, vres, false) {}

JPEG::JPEG(std::ostream& out, int width, int height, int hres, int vres)
    : Raster(out, width, height, hres, vres, false) {}

JPEG::~JPEG() = default;

void JPEG::checkColourSize() const {
    if (width_ > JPEG_MAX_DIMENSION || height_ > JPEG_MAX_DIMENSION) {
        throw Exception("Maximum supported image dimension is " +
                        std::to_string(JPEG_MAX_DIMENSION) + " pixels");
    }
}

template <class FillRow>
void JPEG::compress(int components, FillRow fillRow) {
    Compressor compressor;
    compressor.create();
    jpeg_compress_struct* cinfo = compressor.get();
    std::ostream* out = &out_;
    const int width = width_ < 0 ? 0 : width_;
    const int height = height_ < 0 ? 0 : height_;
    // The order matters: jpeg_set_defaults reads in_color_space and would reset the quality, so it
    // stands between the two. A width or height of zero makes jpeg_start_compress raise an error,
    // which leaves here as Exception.
    compressor.run([=](Compressor*) {
        jpeg_ostream_dest(cinfo, out);
        cinfo->image_width = static_cast<JDIMENSION>(width);
        cinfo->image_height = static_cast<JDIMENSION>(height);
        cinfo->input_components = components;
        cinfo->in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
        jpeg_set_defaults(cinfo);
        jpeg_set_quality(cinfo, 100, TRUE);
        jpeg_start_compress(cinfo, TRUE);
    });
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) *
                             static_cast<std::size_t>(components));
    JSAMPROW rowPointer = row.data();
    for (int y = 0; y < height; ++y) {
        // Called outside run, so the callback may allocate, draw and throw; unwinding then
        // destroys the compressor.
        fillRow(y, row.data());
        compressor.run([=](Compressor*) {
            JSAMPROW rows[1] = {rowPointer};
            jpeg_write_scanlines(cinfo, rows, 1);
        });
        progress(y + 1);
    }
    compressor.run([=](Compressor*) { jpeg_finish_compress(cinfo); });
}

void JPEG::writeRaster(const IntArray& pixels) {
    start();
    const std::size_t width = width_ < 0 ? 0 : static_cast<std::size_t>(width_);
    compress(3, [&](int y, JSAMPLE* row) {
        // The array must hold width * height words, row after row. The low three bytes of a word
        // are kept: 0xFF336699 gives 0x33, 0x66, 0x99.
        const std::uint32_t* from = pixels.words.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            *row++ = static_cast<JSAMPLE>(from[x] >> 16);
            *row++ = static_cast<JSAMPLE>(from[x] >> 8);
            *row++ = static_cast<JSAMPLE>(from[x]);
        }
    });
    finish();
}

namespace {

// Rows per band: about 2 MiB of canvas, and at least one row.
int rowsPerBand(int width) {
    constexpr std::size_t bandBytes = std::size_t{2} << 20;
    const std::size_t rowBytes = static_cast<std::size_t>(width > 0 ? width : 1) * 4;
    // A width of 1000 takes 4000 bytes a row and gives 2097152 / 4000 = 524 rows. A row larger
    // than the band would give 0 and is raised to 1.
    return static_cast<int>(std::max<std::size_t>(1, bandBytes / rowBytes));
}

}  // namespace

void JPEG::writeColourPage(const Page& page, const DisplaySettings& settings) {
    start();
    const int height = height_ < 0 ? 0 : height_;
    const std::size_t width = width_ < 0 ? 0 : static_cast<std::size_t>(width_);
    const int bandRows = rowsPerBand(width_);
    IntArray band;
    int bandFirst = 0, bandEnd = 0;
    compress(3, [&](int y, JSAMPLE* row) {
        // Rows arrive in ascending order, so one band in memory is enough. With 524 rows a band
        // and a height of 1200, bands start at 0, 524 and 1048, and the last ends at 1200.
        if (y >= bandEnd) {
            bandFirst = y;
            bandEnd = std::min(height, y + bandRows);
            band.words.assign(width * static_cast<std::size_t>(bandEnd - bandFirst), 0xFFFFFFFFu);
            drawBand(page, band, bandFirst, settings);
        }
        const std::uint32_t* from =
            band.words.data() + static_cast<std::size_t>(y - bandFirst) * width;
        for (std::size_t x = 0; x < width; ++x) {
            *row++ = static_cast<JSAMPLE>(from[x] >> 16);
            *row++ = static_cast<JSAMPLE>(from[x] >> 8);
            *row++ = static_cast<JSAMPLE>(from[x]);
        }
    });
    finish();
}

void JPEG::writeMonochromeBitmap(const ByteArray& bitmap) {
    start();
    const int width = width_ < 0 ? 0 : width_;
    const std::size_t rowBytes = static_cast<std::size_t>(bytesPerRow());
    compress(1, [&](int y, JSAMPLE* row) {
        const std::uint8_t* from = bitmap.bytes.data() + static_cast<std::size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            // Eight pixels share a byte: x = 10 tests byte 1 with bits[2]. A set bit is ink and
            // becomes 0x00.
            row[x] = (from[x / 8] & bits[x % 8]) ? 0x00 : 0xFF;
        }
    });
    finish();
}

}  // namespace Lumora
