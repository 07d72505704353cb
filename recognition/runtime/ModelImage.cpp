// Model images: creation, load and save as one block, and the free-run list
// that hands out runs of units inside the image.

#include "recognition/runtime/ModelImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "recognition/runtime/FileOps.h"

namespace {

// Keeps a whole image, header, free-run list and units, in one heap block that can be written to
// disk unchanged. An image enters through MMFCreate or MMFLoad, which fill in a handle, and leaves
// through MMFDrop; MMFAlloc, MMFFree and MMFRealloc then trade runs of units against the list in
// the header. The list is kept sorted by first unit, and both the merging of neighbours and the
// search in MMFRealloc depend on that order. Growth goes through expandBy, which may move the
// block, so addresses are worked out from the handle each time and callers keep unit numbers
// instead of pointers.
constexpr uint64_t kMaxUnits = 0x7FFFFFFF;
constexpr uint32_t kPage = 4096;
constexpr char kTag[MMF_TAG_SIZE] = {'Z', 'O', 'Q', ' ', 'W', 'I', 'N', ' ', 'A', '\n', '\r', 0};

// Assembles the value byte by byte, so it is little-endian on any host and the address needs no
// alignment. The widening to uint32_t comes before the shift because a byte promoted to int and
// shifted by 24 could reach the sign bit.
uint32_t get32(const uint8_t* at) {
    return at[0] | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16) | (uint32_t{at[3]} << 24);
}
void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}
uint16_t get16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
void put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Field access to an image through its handle.
class Image {
public:
    // Holds a reference to the handle, not copies of its pointers, so an Image stays usable after
    // expandBy has moved the block and repointed the handle.
    explicit Image(MmfHandle& handle) : h_(handle) {}

    uint32_t unitSize() const { return get32(h_.header + MMF_UNIT_SIZE_OFFSET); }
    uint32_t imageSize() const { return get32(h_.header + MMF_IMAGE_SIZE_OFFSET); }
    uint32_t unitCount() const { return get32(h_.header + MMF_UNIT_COUNT_OFFSET); }
    uint32_t growth() const { return get32(h_.header + MMF_GROWTH_OFFSET); }
    uint32_t runCount() const {
        // Clamped to the capacity of the list, so that no loop over the runs reads past the table
        // into the unit data, whatever the header says.
        return std::min(get32(h_.header + MMF_RUN_COUNT_OFFSET), MMF_RUN_CAPACITY);
    }
    void setRunCount(uint32_t n) { put32(h_.header + MMF_RUN_COUNT_OFFSET, n); }

    uint32_t first(uint32_t i) const { return get32(h_.freeRuns + size_t{8} * i); }
    uint32_t length(uint32_t i) const { return get32(h_.freeRuns + size_t{8} * i + 4); }
    // Widened to 64 bits because first plus length can exceed 32 bits; a wrapped sum would slip
    // past the bounds check in runsFit.
    uint64_t end(uint32_t i) const { return uint64_t{first(i)} + length(i); }
    void setRun(uint32_t i, uint32_t first, uint32_t length) {
        put32(h_.freeRuns + size_t{8} * i, first);
        put32(h_.freeRuns + size_t{8} * i + 4, length);
    }

    // Closes the gap by shifting the later entries down by one. The index must be below
    // runCount(), since n - i - 1 would wrap otherwise.
    void removeRun(uint32_t i) {
        const uint32_t n = runCount();
        std::memmove(h_.freeRuns + size_t{8} * i, h_.freeRuns + size_t{8} * (i + 1),
                     size_t{8} * (n - i - 1));
        setRunCount(n - 1);
    }
    // A run that finds the list full is dropped: its units stay unused.
    void insertRun(uint32_t i, uint32_t first, uint32_t length) {
        const uint32_t n = runCount();
        if (n >= MMF_RUN_CAPACITY) {
            return;
        }
        std::memmove(h_.freeRuns + size_t{8} * (i + 1), h_.freeRuns + size_t{8} * i,
                     size_t{8} * (n - i));
        setRun(i, first, length);
        setRunCount(n + 1);
    }

    uint64_t unitsFor(uint32_t bytes) const {
        // Rounds up: with 24-byte units, 50 bytes give (50 + 23) / 24 = 3 units, and 0 bytes give
        // 0. The unit size must not be 0, which checkImage establishes before the public
        // operations get here.
        return (uint64_t{bytes} + unitSize() - 1) / unitSize();
    }
    uint8_t* unit(uint32_t n) const { return h_.data + uint64_t{n} * unitSize(); }

    MmfHandle& handle() { return h_; }

private:
    MmfHandle& h_;
};

// Has to run after every allocation or move of the block, because the three inner pointers are
// plain offsets from its start.
void pointHandle(MmfHandle& handle, void* block) {
    handle.block = block;
    handle.header = static_cast<uint8_t*>(block);
    handle.freeRuns = handle.header + MMF_RUNS_OFFSET;
    handle.data = handle.header + MMF_DATA_OFFSET;
}

void writeVersionLine(uint8_t* header, uint32_t count) {
    char line[12];
    // The text is 3 letters, 6 digits or blanks, LF and CR, which with the NUL fills the 12 bytes
    // exactly for counts of up to six digits. The byte at 25 is the gap before the 16-bit count at
    // 26.
    std::snprintf(line, sizeof line, "TEC%6u\n\r", count);
    std::memcpy(header + MMF_VERSION_OFFSET, line, sizeof line);
    header[25] = 0;
}

// Status of the checks every unit operation starts with.
int32_t checkImage(const MmfHandle* handle) {
    if (handle == nullptr || handle->header == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // A unit size of 0 would divide by zero.
    if (get32(handle->header + MMF_UNIT_SIZE_OFFSET) == 0) {
        return REC_INVALID_ARGUMENT;
    }
    return REC_SUCCESS;
}

// Grows the data area by `units` and records them as free.
int32_t expandBy(Image& image, uint64_t units) {
    const uint32_t oldCount = image.unitCount();
    const uint64_t newImageSize = uint64_t{image.imageSize()} + units * image.unitSize();
    // The sums are made in 64 bits, so they can be compared with the limits before being narrowed
    // to the 32-bit header fields.
    if (units == 0 || oldCount + units > kMaxUnits || newImageSize > UINT32_MAX) {
        return REC_INVALID_ARGUMENT;
    }
    MmfHandle& handle = image.handle();
    const uint32_t oldImageSize = image.imageSize();
    // When realloc fails the old block remains valid and the handle has not been touched, so the
    // image is still usable at its old size.
    void* block = std::realloc(handle.block, newImageSize);
    if (block == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    // The handle must point at the new block before any header field is written. Clearing then
    // starts 2 bytes before the old end, because the two closing bytes of the old image become the
    // first bytes of the new units; the last two bytes cleared close the larger image.
    pointHandle(handle, block);
    // New units are cleared too, so that no stale memory ever reaches a file.
    std::memset(handle.header + oldImageSize - 2, 0, newImageSize - oldImageSize + 2);
    put32(handle.header + MMF_IMAGE_SIZE_OFFSET, static_cast<uint32_t>(newImageSize));

    const uint32_t runs = image.runCount();
    const auto added = static_cast<uint32_t>(units);
    // A free run that reaches the old end is lengthened instead of gaining a neighbour: with 100
    // units and a last run of (90, 10), adding 20 gives (90, 30).
    if (runs > 0 && image.end(runs - 1) == oldCount) {
        image.setRun(runs - 1, image.first(runs - 1), image.length(runs - 1) + added);
    } else {
        // insertRun would drop the new run if the list were full, yet MMFAlloc takes the last run
        // to be the one just grown. The shortest run is given up instead, which leaves the fewest
        // units unused.
        if (runs == MMF_RUN_CAPACITY) {
            uint32_t shortest = 0;
            for (uint32_t i = 1; i < runs; ++i) {
                if (image.length(i) < image.length(shortest)) {
                    shortest = i;
                }
            }
            image.removeRun(shortest);
        }
        image.insertRun(image.runCount(), oldCount, added);
    }
    put32(handle.header + MMF_UNIT_COUNT_OFFSET, static_cast<uint32_t>(oldCount + units));
    return REC_SUCCESS;
}

// Puts a run back in sorted position and joins it to the free runs that touch it. With runs (0, 4)
// and (10, 5), freeing 6 units from 4 extends the first run to 10, finds that it now meets the
// second, and leaves the single run (0, 15).
void freeUnits(Image& image, uint32_t first, uint32_t n) {
    const uint64_t last = uint64_t{first} + n;
    const uint32_t runs = image.runCount();
    for (uint32_t i = 0; i < runs; ++i) {
        if (image.end(i) == first) {
            uint32_t length = image.length(i) + n;
            if (i + 1 < runs && image.first(i + 1) == image.first(i) + uint64_t{length}) {
                length += image.length(i + 1);
                image.removeRun(i + 1);
            }
            image.setRun(i, image.first(i), length);
            return;
        }
        // Touches only the run behind it: a run ending at `first` would have been met at a smaller
        // index and handled above.
        if (image.first(i) == last) {
            image.setRun(i, first, image.length(i) + n);
            return;
        }
        // The first run that starts later marks the sorted position, as neither neighbour touches
        // the freed units.
        if (image.first(i) > first) {
            image.insertRun(i, first, n);
            return;
        }
    }
    image.insertRun(runs, first, n);
}

std::optional<std::string> joinPath(const char* directory, const char* name) {
    if (name == nullptr) {
        return std::nullopt;
    }
    std::string path = directory != nullptr ? std::string(directory) + "/" + name : name;
    // The limit applies to the joined path, separator included.
    if (path.size() > MMF_MAX_PATH) {
        return std::nullopt;
    }
    return path;
}

// Lets a unique_ptr own the stream, so that each early return in the loaders closes the file.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The free-run list of a loaded image must stay inside its data area, or a
// later allocation would clear memory outside the image.
bool runsFit(MmfHandle& handle) {
    Image image(handle);
    // Reads the raw field because runCount() would clamp an oversized count and hide it.
    if (get32(handle.header + MMF_RUN_COUNT_OFFSET) > MMF_RUN_CAPACITY) {
        return false;
    }
    for (uint32_t i = 0; i < image.runCount(); ++i) {
        if (image.end(i) > image.unitCount()) {
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t MMFCreate(const char*, const char*, MmfHandle* handle, uint32_t unitSize,
                  uint32_t unitCount, uint32_t growth) {
    if (handle == nullptr || unitCount > kMaxUnits || unitSize == 0 || growth == 0) {
        return REC_INVALID_ARGUMENT;
    }
    // For 100 units of 16 bytes this is 1600 + 4054 = 5654, and the allocation below becomes 5654
    // / 4096 + 1 = 2 pages, 8192 bytes. The header records 5654, and that is the size MMFSave
    // writes.
    const uint64_t imageSize = uint64_t{unitSize} * unitCount + MMF_OVERHEAD;
    if (imageSize > UINT32_MAX) {
        return REC_INVALID_ARGUMENT;
    }
    // Whole pages, always more than the image needs.
    void* block = std::calloc(1, (imageSize / kPage + 1) * kPage);
    if (block == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    auto* header = static_cast<uint8_t*>(block);
    std::memcpy(header, kTag, sizeof kTag);
    header[MMF_STATE_OFFSET] = '_';
    writeVersionLine(header, 1);
    put16(header + MMF_COUNT_OFFSET, 1);
    put32(header + MMF_UNIT_SIZE_OFFSET, unitSize);
    put32(header + MMF_IMAGE_SIZE_OFFSET, static_cast<uint32_t>(imageSize));
    put32(header + MMF_UNIT_COUNT_OFFSET, unitCount);
    put32(header + MMF_GROWTH_OFFSET, growth);
    // A new image starts with one free run that covers all its units. With a unit count of 0 that
    // run has length 0 and is lengthened by the first growth.
    put32(header + MMF_RUN_COUNT_OFFSET, 1);
    put32(header + MMF_RUN_CAPACITY_OFFSET, MMF_RUN_CAPACITY);
    put32(header + MMF_RUNS_OFFSET, 0);
    put32(header + MMF_RUNS_OFFSET + 4, unitCount);
    pointHandle(*handle, block);
    return REC_SUCCESS;
}

int32_t MMFLoad(const char* directory, const char* name, MmfHandle* handle, uint32_t) {
    const std::optional<std::string> path = joinPath(directory, name);
    if (handle == nullptr || !path) {
        return REC_INVALID_ARGUMENT;
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path->c_str(), "rb"));
    if (!file) {
        return REC_FILE_ERROR;
    }
    uint8_t header[MMF_RUNS_OFFSET];
    // Only the fixed fields in front of the run list are read at first, enough to judge the size.
    // Of the tag, just the 'A' at index 8 is compared.
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header || header[8] != 'A') {
        return REC_FILE_ERROR;
    }
    const uint32_t unitSize = get32(header + MMF_UNIT_SIZE_OFFSET);
    // A growth of 0 is refused because MMFAlloc divides by it.
    if (unitSize == 0 || get32(header + MMF_GROWTH_OFFSET) == 0) {
        return REC_INVALID_ARGUMENT;
    }
    // The declared size must fit 32 bits and the file before anything is allocated.
    const uint64_t size = uint64_t{unitSize} * get32(header + MMF_UNIT_COUNT_OFFSET) + MMF_OVERHEAD;
    // The size computed from unit size and count must equal the size stored in the header, and the
    // file may be longer than that but not shorter.
    const std::optional<uint64_t> fileSize = zoq::rec::detail::streamSize(file.get());
    if (size > UINT32_MAX || !fileSize || size > *fileSize ||
        get32(header + MMF_IMAGE_SIZE_OFFSET) != size) {
        return REC_FILE_ERROR;
    }
    void* block = std::malloc(size);
    if (block == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    // Rewinds because the header bytes were already consumed, and the block has to hold the image
    // from its first byte.
    if (std::fseek(file.get(), 0, SEEK_SET) != 0 ||
        std::fread(block, 1, size, file.get()) != size) {
        std::free(block);
        return REC_FILE_ERROR;
    }
    // The image is checked through a local handle, so a failed load leaves the caller's handle as
    // it was.
    MmfHandle loaded{};
    pointHandle(loaded, block);
    if (!runsFit(loaded)) {
        std::free(block);
        return REC_FILE_ERROR;
    }
    *handle = loaded;
    return REC_SUCCESS;
}

int32_t MMFSave(const char* directory, const char* name, const MmfHandle* handle) {
    const std::optional<std::string> path = joinPath(directory, name);
    if (handle == nullptr || handle->header == nullptr || !path) {
        return REC_INVALID_ARGUMENT;
    }
    const uint32_t size = get32(handle->header + MMF_IMAGE_SIZE_OFFSET);
    return zoq::rec::detail::replaceFile(*path, handle->block, size) ? REC_SUCCESS : REC_FILE_ERROR;
}

int32_t MMFDrop(const char*, const char*, MmfHandle* handle) {
    if (handle == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // Clearing the handle afterwards makes a second drop free a null pointer, which does nothing,
    // and makes later unit operations return REC_INVALID_ARGUMENT.
    std::free(handle->block);
    *handle = MmfHandle{};
    return REC_SUCCESS;
}

// Prefers a run of exactly the needed length, otherwise cuts the units from the front of the first
// longer run, and grows the image when neither exists. The units handed out are cleared. The
// result is set to 0 first, so a failing call leaves 0 there; as 0 is also a valid unit number,
// callers must look at the status.
int32_t MMFAlloc(MmfHandle* handle, uint32_t bytes, uint32_t* firstUnit) {
    if (firstUnit != nullptr) {
        *firstUnit = 0;
    }
    if (handle == nullptr || handle->header == nullptr || firstUnit == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (handle->freeRuns == nullptr) {
        return -1;
    }
    if (const int32_t status = checkImage(handle); status != REC_SUCCESS) {
        return status;
    }
    if (bytes > kMaxUnits) {
        return REC_INVALID_ARGUMENT;
    }
    Image image(*handle);
    const uint64_t n = image.unitsFor(bytes);
    std::optional<uint32_t> exact;
    std::optional<uint32_t> longer;
    for (uint32_t i = 0; i < image.runCount() && !exact; ++i) {
        // An exact fit ends the search, since it uses up a run without leaving a fragment; the
        // first longer run is only remembered in case none turns up.
        if (image.length(i) == n) {
            exact = i;
        } else if (image.length(i) > n && !longer) {
            longer = i;
        }
    }
    uint32_t first = 0;
    if (exact) {
        first = image.first(*exact);
        image.removeRun(*exact);
    } else {
        if (!longer) {
            // Grow by as many steps as it takes for the last run to be longer than n.
            const uint32_t runs = image.runCount();
            // Free units at the very end count towards the request, because expandBy will extend
            // that run.
            const uint64_t tail =
                runs > 0 && image.end(runs - 1) == image.unitCount() ? image.length(runs - 1) : 0;
            // With n = 10, a tail of 3 and a growth of 4 this is 7 / 4 + 1 = 2 steps; the last run
            // becomes 3 + 8 = 11 units, so one is left after the cut.
            const uint64_t steps = n >= tail ? (n - tail) / image.growth() + 1 : 1;
            // Bounds the step count so that multiplying it by the growth cannot overflow 64 bits;
            // expandBy applies the real unit limit.
            if (steps > kMaxUnits) {
                return REC_INVALID_ARGUMENT;
            }
            if (const int32_t status = expandBy(image, steps * image.growth());
                status != REC_SUCCESS) {
                return status;
            }
            // The grown or newly added run is the last one in the list.
            longer = image.runCount() - 1;
        }
        first = image.first(*longer);
        // A longer run keeps at least one unit, so cutting it never leaves an empty entry.
        image.setRun(*longer, static_cast<uint32_t>(first + n),
                     static_cast<uint32_t>(image.length(*longer) - n));
    }
    std::memset(image.unit(first), 0, n * image.unitSize());
    *firstUnit = first;
    return REC_SUCCESS;
}

int32_t MMFExpand(MmfHandle* handle) {
    if (const int32_t status = checkImage(handle); status != REC_SUCCESS) {
        return status;
    }
    Image image(*handle);
    if (image.growth() == 0) {
        return REC_INVALID_ARGUMENT;
    }
    return expandBy(image, image.growth());
}

// The caller passes the byte size of the allocation again, since the image stores no lengths for
// used units; it is rounded up to units as in MMFAlloc.
int32_t MMFFree(MmfHandle* handle, uint32_t bytes, uint32_t firstUnit) {
    if (const int32_t status = checkImage(handle); status != REC_SUCCESS) {
        return status;
    }
    Image image(*handle);
    const uint64_t n = image.unitsFor(bytes);
    if (n == 0) {
        return REC_SUCCESS;
    }
    if (firstUnit + n > image.unitCount()) {
        return REC_INVALID_ARGUMENT;  // not units of this image
    }
    freeUnits(image, firstUnit, static_cast<uint32_t>(n));
    return REC_SUCCESS;
}

// Tries the cheap ways first: nothing to do when the unit count stays the same, giving back the
// tail when shrinking, taking the free units right behind when growing, and only then moving.
// *firstUnit changes only on a move.
int32_t MMFRealloc(MmfHandle* handle, uint32_t oldBytes, uint32_t newBytes, uint32_t* firstUnit) {
    if (const int32_t status = checkImage(handle); status != REC_SUCCESS) {
        return status;
    }
    if (firstUnit == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    Image image(*handle);
    const uint64_t o = image.unitsFor(oldBytes);
    const uint64_t n = image.unitsFor(newBytes);
    const uint32_t first = *firstUnit;
    if (oldBytes == newBytes || o == n) {
        return REC_SUCCESS;
    }
    if (first + o > image.unitCount()) {
        return REC_INVALID_ARGUMENT;
    }
    if (n < o) {
        // Keeps the first n units in place, so the contents and the unit number stay valid.
        freeUnits(image, static_cast<uint32_t>(first + n), static_cast<uint32_t>(o - n));
        return REC_SUCCESS;
    }
    const uint64_t wanted = n - o;
    const uint64_t next = first + o;
    // The list is sorted, so the search can stop once a run starts beyond the wanted unit. With 2
    // units at 5 growing to 4, next is 7 and wanted is 2: a free run (7, 6) becomes (9, 4).
    for (uint32_t i = 0; i < image.runCount() && image.first(i) <= next; ++i) {
        if (image.first(i) != next || image.length(i) < wanted) {
            continue;
        }
        if (image.length(i) == wanted) {
            image.removeRun(i);
        } else {
            image.setRun(i, static_cast<uint32_t>(next + wanted),
                         static_cast<uint32_t>(image.length(i) - wanted));
        }
        return REC_SUCCESS;
    }
    uint32_t moved = 0;
    // Allocates before freeing, so on failure the old units and *firstUnit are unchanged.
    if (const int32_t status = MMFAlloc(handle, newBytes, &moved); status != REC_SUCCESS) {
        return status;
    }
    // Both addresses are computed only now, because MMFAlloc may have moved the block. The old
    // units are freed after the copy.
    std::memmove(image.unit(moved), image.unit(first), oldBytes);
    MMFFree(handle, oldBytes, first);
    *firstUnit = moved;
    return REC_SUCCESS;
}

int32_t MMFModifyBegin(MmfHandle* handle) {
    if (handle == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (handle->header != nullptr) {
        // Marks the state byte and nothing else; MMFModifyEnd sets it back and counts the change.
        handle->header[MMF_STATE_OFFSET] = 'M';
    }
    return REC_SUCCESS;
}

int32_t MMFModifyEnd(MmfHandle* handle) {
    if (handle == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (handle->header == nullptr) {
        return REC_SUCCESS;
    }
    uint8_t* header = handle->header;
    header[MMF_STATE_OFFSET] = '_';
    const auto count = static_cast<uint16_t>(get16(header + MMF_COUNT_OFFSET) + 1);
    writeVersionLine(header, count);
    // The stored count starts again at 1 in place of 65535, while the version line written just
    // before shows 65535; the next call then writes 2 to both.
    put16(header + MMF_COUNT_OFFSET, count == 0xFFFF ? 1 : count);
    return REC_SUCCESS;
}

int32_t MMFSLoad(const char* directory, const char* name, uint32_t size, void** buffer,
                 FILE** stream, int32_t keepOpen) {
    const std::optional<std::string> path = joinPath(directory, name);
    if (buffer == nullptr || !path) {
        return REC_INVALID_ARGUMENT;
    }
    *buffer = nullptr;
    if (stream != nullptr) {
        *stream = nullptr;
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path->c_str(), "rb"));
    if (!file) {
        return REC_FILE_ERROR;
    }
    // A size the file cannot hold fails before anything is allocated.
    const std::optional<uint64_t> fileSize = zoq::rec::detail::streamSize(file.get());
    if (!fileSize || size > *fileSize) {
        return REC_FILE_ERROR;
    }
    // malloc(0) may return null, which would be mistaken for running out of memory, so an empty
    // read still gets one byte.
    void* read = std::malloc(size == 0 ? 1 : size);
    if (read == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    if (std::fread(read, 1, size, file.get()) != size) {
        std::free(read);
        return REC_FILE_ERROR;
    }
    *buffer = read;
    // Only the low 16 bits of keepOpen count, so 0x10000 is the same as 0. Releasing the stream
    // makes the caller responsible for closing it; otherwise it is closed on return.
    if (static_cast<uint16_t>(keepOpen) != 0 && stream != nullptr) {
        *stream = file.release();
    }
    return REC_SUCCESS;
}

// Releases a buffer from MMFSLoad; a stream kept open by that call has to be closed separately.
int32_t MMFSDrop(void* buffer) {
    std::free(buffer);
    return REC_SUCCESS;
}
