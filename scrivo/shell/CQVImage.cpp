/*
 * Keeps one bitmap as a packed DIB and moves it to and from a compressed blob. CreateFromBitmap
 * fills the block and CreateBitmap unpacks it again; Write deflates the block behind a 12-byte
 * header, and Read checks and inflates such a blob. Both filling methods build into locals and
 * assign block, width and height together at the end, so a refused input leaves the previous image
 * whole.
 */
#include "scrivo/shell/CQVImage.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <istream>
#include <ostream>

#include "platform/bytes/ByteOrder.h"
#include "scrivo/shell/Dib.h"

namespace {

constexpr std::array<std::uint8_t, 4> kTag = {0x48, 0x46, 0x42, 0x49};  // "HFBI"
constexpr std::size_t kBlobHeaderSize = 12;
// Deflate never packs more than 1032 bytes into one, so a blob announcing
// more is refused before anything of its size is allocated.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::size_t kReadChunk = 1 << 16;

// When the stream runs dry it answers false and `into` keeps a partly filled tail. 100000 bytes
// are read as 65536, then 34464.
bool readExactly(std::istream& in, std::vector<std::uint8_t>& into, std::size_t count) {
    // In chunks, so a size that the stream does not hold costs no allocation.
    into.clear();
    while (into.size() < count) {
        const std::size_t step = std::min(kReadChunk, count - into.size());
        const std::size_t at = into.size();
        into.resize(at + step);
        in.read(reinterpret_cast<char*>(into.data() + at), static_cast<std::streamsize>(step));
        if (static_cast<std::size_t>(in.gcount()) != step) {
            return false;
        }
    }
    return true;
}

// One inflate of `packed` into exactly `size` bytes.
bool inflateExactly(std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>& out,
                    std::uint32_t size) {
    out.assign(size, 0);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    stream.next_in = packed.data();
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = out.data();
    stream.avail_out = size;
    // One call with Z_FINISH is enough because the whole input and the whole output buffer are at
    // hand. avail_out keeps zlib from writing past `size` bytes, and a stream that ends early
    // shows as a smaller total_out.
    inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    return produced == size;
}

}  // namespace

bool CQVImage::CreateFromBitmap(const QImage& bitmap, int nBits) {
    if (bitmap.isNull()) {
        return false;
    }
    int depth = dib::roundDepth(bitmap.depth());
    // An 8-bit bitmap with `nBits` 4 is packed at 4 bits; with `nBits` 24 it stays at 8.
    if (nBits > 0 && nBits < depth) {
        depth = dib::roundDepth(nBits);
    }
    std::vector<std::uint8_t> block = dib::pack(bitmap, depth);
    if (block.empty()) {
        return false;
    }
    block_ = std::move(block);
    width_ = bitmap.width();
    height_ = bitmap.height();
    return true;
}

QImage CQVImage::CreateBitmap() const {
    return block_.empty() ? QImage() : dib::unpack(block_);
}

int CQVImage::Write(std::ostream& out) const {
    // Going in, packedSize is the room available, zlib's worst case; compress2 replaces it with
    // the length used, which the header and the return value need.
    uLongf packedSize = compressBound(static_cast<uLong>(block_.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, block_.data(), static_cast<uLong>(block_.size()),
                  kDeflateLevel) != Z_OK) {
        return 0;
    }
    std::array<std::uint8_t, kBlobHeaderSize> header{};
    std::copy(kTag.begin(), kTag.end(), header.begin());
    zoq::platform::putLe32(header.data() + 4, size());
    zoq::platform::putLe32(header.data() + 8, static_cast<std::uint32_t>(packedSize));
    out.write(reinterpret_cast<const char*>(header.data()), kBlobHeaderSize);
    out.write(reinterpret_cast<const char*>(packed.data()),
              static_cast<std::streamsize>(packedSize));
    if (!out) {
        return 0;
    }
    return static_cast<int>(kBlobHeaderSize + packedSize);
}

bool CQVImage::Read(std::istream& in) {
    std::vector<std::uint8_t> header;
    if (!readExactly(in, header, kBlobHeaderSize) ||
        !std::equal(kTag.begin(), kTag.end(), header.begin())) {
        return false;
    }
    const std::uint32_t size = zoq::platform::getLe32(header.data() + 4);
    const std::uint32_t packedSize = zoq::platform::getLe32(header.data() + 8);
    // kMaxDeflateRatio makes the product 64 bits wide, so a large packedSize cannot wrap round.
    // 100 packed bytes allow at most 103200 unpacked ones.
    if (size < dib::kCoreHeaderSize || size > dib::kMaxBlockSize ||
        packedSize > compressBound(size) || size > packedSize * kMaxDeflateRatio) {
        return false;
    }
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> block;
    if (!readExactly(in, packed, packedSize) || !inflateExactly(packed, block, size)) {
        return false;
    }
    dib::Layout layout;
    if (!dib::parse(block, layout)) {
        return false;
    }
    block_ = std::move(block);
    width_ = layout.width;
    height_ = layout.height;
    return true;
}
