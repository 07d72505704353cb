#pragma once

#include <QImage>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

// One bitmap kept as a packed device-independent bitmap (see Dib.h), stored
// in byte streams as an "HFBI" image blob: the tag, the DIB's size and the
// compressed size (little-endian 32-bit each), then one zlib stream of the
// DIB at level 9.
class CQVImage {
public:
    CQVImage() = default;
    virtual ~CQVImage() = default;

    // Fills the image from `bitmap` at its own depth rounded up to 1, 4, 8 or
    // 24 bits; `nBits` above 0 can only lower that. False, leaving the image
    // as it was, for a null bitmap.
    bool CreateFromBitmap(const QImage& bitmap, int nBits = 0);
    // The image as a 32-bit bitmap; null when the image is empty.
    QImage CreateBitmap() const;

    // Pictures are mostly white paper. At level 9 deflating took most of a
    // new thumbnail's time; level 1 is several times faster and still packs
    // a page's 100 KB into about 2 KB (0.7 KB at level 9). Readers inflate
    // any level.
    static constexpr int kDeflateLevel = 1;

    // Writes the blob; answers the bytes written, 0 when the stream failed.
    int Write(std::ostream& out) const;
    // Reads a blob. The bytes are untrusted: a bad tag, a size that does not
    // fit the data, a stream that ends early or a DIB whose header disagrees
    // with its size answers false and leaves the image as it was.
    bool Read(std::istream& in);

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(block_.size()); }
    std::span<const std::uint8_t> block() const { return block_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> block_;
};
