/*
 * Reads the recognizer's model files into blocks taken from a heap-id directory, and reads, writes
 * or steps over the tagged header some of them carry. Words, allograph, means and covariance files
 * come in two layouts, an older little-endian one and a newer big-endian one, told apart by the
 * first word. Counts from a file are compared with the bytes left in it before the data they
 * describe is read. Results are handed to the caller only after the whole read has succeeded;
 * blocks taken before a failure stay with the directory.
 */
#include "recognition/engine/common/ModelFiles.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/log/Log.h"
#include "recognition/engine/common/Log.h"

namespace {

constexpr zoq::platform::log::Category kLog{"zoq.recognition.models"};

constexpr char kHeaderTag[] = "####";
// Four bytes of tag, four of contents name, one each for mode and version, and two for the length
// of the rest.
constexpr uint32_t kHeaderFixedSize = 12;

// An open model file, closed exactly once when the reader returns.
class ModelFile {
public:
    // OpenFile stores null on failure and logs the path, so callers only need to test the object.
    explicit ModelFile(const char* path) { OpenFile(&file_, path, "rb"); }
    ~ModelFile() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    // A copy would share the handle and close it a second time.
    ModelFile(const ModelFile&) = delete;
    ModelFile& operator=(const ModelFile&) = delete;

    FILE* get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }

    // Bytes from the position to the end: what any count may still claim.
    uint64_t remaining() const {
        const long here = std::ftell(file_);
        // Returning 0 on a failed seek or tell makes callers refuse any count that needs data.
        if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) {
            return 0;
        }
        const long end = std::ftell(file_);
        // Goes back to the saved position, so that the next read continues where the last one
        // stopped.
        std::fseek(file_, here, SEEK_SET);
        return end > here ? static_cast<uint64_t>(end - here) : 0;
    }

private:
    FILE* file_ = nullptr;
};

bool readBytes(FILE* file, void* buffer, size_t size) {
    return size == 0 || std::fread(buffer, 1, size, file) == size;
}

// Assembles the value from single bytes, so the result is the same on any host; on a short read
// `value` keeps its old content.
bool readLe16(FILE* file, uint16_t& value) {
    uint8_t b[2];
    if (!readBytes(file, b, 2)) {
        return false;
    }
    value = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

// `count` little-endian items of `Int` into host order.
template <typename Int>
bool readLeArray(FILE* file, Int* items, uint32_t count) {
    // Reads the whole array in one go; the bytes are reversed afterwards only on a big-endian
    // host.
    if (!readBytes(file, items, size_t{count} * sizeof(Int))) {
        return false;
    }
    if constexpr (std::endian::native == std::endian::big) {
        for (uint32_t i = 0; i < count; ++i) {
            auto* bytes = reinterpret_cast<uint8_t*>(items + i);
            std::reverse(bytes, bytes + sizeof(Int));
        }
    }
    return true;
}

// The first word tells the generations apart: 0 starts the newer layout,
// whose version must be 1; anything else is the older layout's first field.
enum class Layout { Older, Newer, UnknownVersion, Short };

// Consumes two bytes for the older layout and four for the newer one. For example, 05 00 is the
// older layout with a first field of 5, while 00 00 00 01 is the newer one at version 1.
// `firstField` is set only for the older layout, so a first field of 0 cannot be expressed there.
Layout readLayout(FILE* file, uint16_t& firstField) {
    uint8_t b[2];
    if (!readBytes(file, b, 2)) {
        return Layout::Short;
    }
    if (b[0] != 0 || b[1] != 0) {
        firstField = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return Layout::Older;
    }
    uint16_t version = 0;
    if (ReadBigEndian(&version, 2, 1, file) != REC_SUCCESS) {
        return Layout::Short;
    }
    return version == 1 ? Layout::Newer : Layout::UnknownVersion;
}

// 16-bit words in the file's byte order; a status.
int32_t readWords(FILE* file, bool bigEndian, uint16_t* items, uint32_t count) {
    // The two branches differ for a count of 0: ReadBigEndian returns 1, which callers treat as a
    // failure, while the little-endian branch succeeds.
    if (bigEndian) {
        return ReadBigEndian(items, 2, count, file);
    }
    return readLeArray(file, items, count) ? REC_SUCCESS : REC_FILE_ERROR;
}

int32_t readLongs(FILE* file, bool bigEndian, int32_t* items, uint32_t count) {
    if (bigEndian) {
        return ReadBigEndian(items, 4, count, file);
    }
    return readLeArray(file, items, count) ? REC_SUCCESS : REC_FILE_ERROR;
}

// A block from the directory; an empty one still gets a valid address.
template <typename T>
T* allocBlock(MemDirectory* heapIdDir, uint64_t items, const char* what) {
    // The product is formed in 64 bits and checked before the cast, because a size cut to 32 bits
    // would give a block smaller than the data read into it.
    const uint64_t bytes = std::max<uint64_t>(items * sizeof(T), sizeof(T));
    void* block = bytes <= UINT32_MAX
                      ? MemSubAllocFromHeapIdDir(heapIdDir, static_cast<uint32_t>(bytes))
                      : nullptr;
    if (block == nullptr) {
        LogWarning(what);
    }
    return static_cast<T*>(block);
}

// folder/name.mmf; empty only when memory runs out.
std::string modelPath(const char* folder, const char* name) noexcept {
    try {
        return std::string(folder) + "/" + name + ".mmf";
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void reportOpenFailure(const char* path) {
    // Takes the reason from errno, so call it straight after the failed open, before other calls
    // can change it.
    zoq::platform::log::warning(kLog, path, ": ", std::strerror(errno));
}

// The shape shared by the means and covariance files, read up to P and D.
struct PrototypeShape {
    bool bigEndian = false;
    uint16_t numProts = 0;
    uint16_t dim = 0;
};

// Leaves the stream at the first data value. In the older layout the prototype count is the word
// already consumed by readLayout, so only the dimension is left to read. The caller chooses the
// warning and status for an unknown version, because means and covariance files report it
// differently.
int32_t readShape(FILE* file, PrototypeShape& shape, const char* unknownVersion,
                  int32_t unknownStatus) {
    uint16_t first = 0;
    switch (readLayout(file, first)) {
        case Layout::Short:
            return REC_FILE_ERROR;
        case Layout::UnknownVersion:
            LogWarning(unknownVersion);
            return unknownStatus;
        case Layout::Newer:
            shape.bigEndian = true;
            if (const int32_t status = ReadBigEndian(&shape.numProts, 2, 1, file);
                status != REC_SUCCESS) {
                return status;
            }
            return ReadBigEndian(&shape.dim, 2, 1, file);
        case Layout::Older:
            shape.numProts = first;
            return readLe16(file, shape.dim) ? REC_SUCCESS : REC_FILE_ERROR;
    }
    return REC_FILE_ERROR;
}

// Reads the P values, the optional single value and the P x D values.
int32_t readPrototypes(MemDirectory* heapIdDir, FILE* file, uint64_t available,
                       const PrototypeShape& shape, int32_t** perProt, int32_t* single,
                       int32_t** matrix) {
    // Both factors can reach 65,535, so the product times 4 can exceed 32 bits and is computed in
    // 64.
    const uint64_t cells = uint64_t{shape.numProts} * shape.dim;
    if (cells * 4 > UINT32_MAX) {
        return REC_FILE_ERROR;  // no such block fits a 32-bit size
    }
    // Each value takes 4 bytes: 3 prototypes of dimension 2 with a single value need (3 + 6 + 1) *
    // 4 = 40 bytes. The check comes before the allocations, so a wrong count in a short file does
    // not claim memory.
    const uint64_t needed = (shape.numProts + cells + (single != nullptr ? 1 : 0)) * 4;
    if (needed > available) {
        return REC_FILE_ERROR;  // the file is shorter than its counts say
    }
    *perProt = allocBlock<int32_t>(heapIdDir, shape.numProts, "Allocating prototype values");
    if (*perProt == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    *matrix = allocBlock<int32_t>(heapIdDir, cells, "Allocating prototype matrix");
    if (*matrix == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    // The order of these reads is the order in the file: per-prototype values, the single value if
    // there is one, then the matrix.
    if (const int32_t status = readLongs(file, shape.bigEndian, *perProt, shape.numProts);
        status != REC_SUCCESS) {
        return status;
    }
    if (single != nullptr) {
        if (const int32_t status = readLongs(file, shape.bigEndian, single, 1);
            status != REC_SUCCESS) {
            return status;
        }
    }
    return readLongs(file, shape.bigEndian, *matrix, static_cast<uint32_t>(cells));
}

}  // namespace

// Reads `count` items and reverses each one on a little-endian host. A count of 0 returns 1 before
// the pointers are looked at, so callers that allow empty data must handle that case themselves.
// Single bytes need no swap and return early.
int32_t ReadBigEndian(void* buffer, uint32_t size, uint32_t count, FILE* stream) {
    if (count == 0) {
        return 1;
    }
    if (buffer == nullptr || stream == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (std::fread(buffer, size, count, stream) != count) {
        return REC_FILE_ERROR;
    }
    if (size == 1) {
        return REC_SUCCESS;
    }
    if (size != 2 && size != 4 && size != 8) {
        DebugPrint("Warning, wrong size was passed to the swap function.\n");
        return REC_INVALID_ARGUMENT;
    }
    if constexpr (std::endian::native == std::endian::little) {
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < count; ++i, bytes += size) {
            std::reverse(bytes, bytes + size);
        }
    }
    return REC_SUCCESS;
}

// Fills a zero-terminated character list and its length. The newer layout stores one byte per
// character, the older one a 16-bit word. A newer file with a count of 0 ends with status 1, which
// comes from ReadBigEndian.
int32_t ReadWordsFile(MemDirectory* heapIdDir, const char* folder, char** characters,
                      uint16_t* count) {
    if (heapIdDir == nullptr || folder == nullptr || characters == nullptr || count == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const std::string path = modelPath(folder, "words");
    if (path.empty()) {
        return REC_OUT_OF_MEMORY;
    }
    const ModelFile file(path.c_str());
    if (!file) {
        return REC_FILE_ERROR;
    }
    uint16_t n = 0;
    const Layout layout = readLayout(file.get(), n);
    if (layout == Layout::Short || layout == Layout::UnknownVersion) {
        return REC_FILE_ERROR;
    }
    const bool newer = layout == Layout::Newer;
    if (newer && ReadBigEndian(&n, 2, 1, file.get()) != REC_SUCCESS) {
        return REC_FILE_ERROR;
    }
    const uint64_t itemSize = newer ? 1 : 2;
    // For an older file with 100 characters, 200 bytes must still follow.
    if (uint64_t{n} * itemSize > file.remaining()) {
        return REC_FILE_ERROR;
    }
    // One byte more than the count leaves room for the terminator.
    char* list = allocBlock<char>(heapIdDir, uint64_t{n} + 1, "Allocating the character list");
    if (list == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    if (newer) {
        if (const int32_t status = ReadBigEndian(list, 1, n, file.get()); status != REC_SUCCESS) {
            return status;
        }
    } else {
        for (uint16_t i = 0; i < n; ++i) {
            uint16_t item = 0;
            if (!readLe16(file.get(), item)) {
                return REC_FILE_ERROR;
            }
            // Only the low byte is kept, as character codes here are 8 bits wide.
            list[i] = static_cast<char>(item & 0xFF);
        }
    }
    list[n] = '\0';
    *characters = list;
    *count = n;
    return REC_SUCCESS;
}

// Loads the characters first, because their number decides how many counts and id lists are read
// from the allograph file. Each list names the allograph ids of one character, and the inverse map
// is filled from the lists, giving the character index for an id. Null `heapIdDir` and `folder`
// are caught by ReadWordsFile.
int32_t ReadAllographFile(MemDirectory* heapIdDir, uint16_t* allographCount, uint16_t* charCount,
                          const char* folder, uint16_t** inverseMap, uint16_t** counts,
                          uint16_t*** idLists, char** characters) {
    if (allographCount == nullptr || charCount == nullptr || inverseMap == nullptr ||
        counts == nullptr || idLists == nullptr || characters == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    char* chars = nullptr;
    uint16_t c = 0;
    if (const int32_t status = ReadWordsFile(heapIdDir, folder, &chars, &c);
        status != REC_SUCCESS) {
        return status;
    }
    const std::string path = modelPath(folder, "algrph");
    if (path.empty()) {
        return REC_OUT_OF_MEMORY;
    }
    const ModelFile file(path.c_str());
    if (!file) {
        return REC_FILE_ERROR;
    }
    uint16_t first = 0;
    const Layout layout = readLayout(file.get(), first);
    if (layout == Layout::Short || layout == Layout::UnknownVersion) {
        return REC_FILE_ERROR;
    }
    const bool newer = layout == Layout::Newer;
    uint16_t t = 0;
    if (const int32_t status = readWords(file.get(), newer, &t, 1); status != REC_SUCCESS) {
        return status;
    }
    // Indexed by allograph id, so it has `t` entries, and ids are checked against `t` before they
    // are used.
    auto* inverse = allocBlock<uint16_t>(heapIdDir, t, "Allocating the allograph inverse map");
    if (inverse == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    if (uint64_t{c} * 2 > file.remaining()) {
        return REC_FILE_ERROR;
    }
    auto* n = allocBlock<uint16_t>(heapIdDir, c, "Allocating the allograph counts");
    auto** lists = allocBlock<uint16_t*>(heapIdDir, c, "Allocating the allograph lists");
    if (n == nullptr || lists == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    if (const int32_t status = readWords(file.get(), newer, n, c); status != REC_SUCCESS) {
        return status;
    }
    for (uint16_t i = 0; i < c; ++i) {
        // The seek after the list skips ALLOGRAPH_OLD_SLOTS - n[i] slots; a larger count would
        // make that negative and move the stream backwards.
        if (!newer && n[i] > ALLOGRAPH_OLD_SLOTS) {
            return REC_FILE_ERROR;  // more ids than the slots of its block
        }
        if (newer && n[i] == 0) {
            return 1;  // a count of 0 only exists in the older layout
        }
        // An older block has the same size whatever its count, while a newer one holds just its
        // ids.
        const uint64_t blockBytes = newer ? uint64_t{n[i]} * 2 : uint64_t{ALLOGRAPH_OLD_SLOTS} * 2;
        if (blockBytes > file.remaining()) {
            return REC_FILE_ERROR;
        }
        if (n[i] > 0) {
            lists[i] = allocBlock<uint16_t>(heapIdDir, n[i], "Allocating an allograph list");
            if (lists[i] == nullptr) {
                return REC_OUT_OF_MEMORY;
            }
            if (const int32_t status = readWords(file.get(), newer, lists[i], n[i]);
                status != REC_SUCCESS) {
                return status;
            }
        }
        for (uint16_t k = 0; k < n[i]; ++k) {
            if (lists[i][k] >= t) {
                return REC_FILE_ERROR;  // would point outside the inverse map
            }
            // If two characters list the same id, the later one wins.
            inverse[lists[i][k]] = i;
        }
        // Skips the unused slots, so that the next list starts at its own block: with 3 ids,
        // (ALLOGRAPH_OLD_SLOTS - 3) * 2 bytes.
        if (!newer && std::fseek(file.get(), long{ALLOGRAPH_OLD_SLOTS - n[i]} * 2, SEEK_CUR) != 0) {
            return REC_FILE_ERROR;
        }
        DebugPrint("%u: %u allographs\n", i, n[i]);
    }
    *allographCount = t;
    *charCount = c;
    *inverseMap = inverse;
    *counts = n;
    *idLists = lists;
    *characters = chars;
    return REC_SUCCESS;
}

int32_t ReadMeansFile(MemDirectory* heapIdDir, const char* path, MeansModel* means) {
    if (heapIdDir == nullptr || path == nullptr || means == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const ModelFile file(path);
    if (!file) {
        reportOpenFailure(path);
        return REC_FILE_ERROR;
    }
    PrototypeShape shape;
    if (const int32_t status = readShape(file.get(), shape, "Unknown meansfile version id", 1);
        status != REC_SUCCESS) {
        return status;
    }
    // Reads into a local copy, so a failure leaves the caller's model as it was.
    MeansModel read{shape.numProts, shape.dim, nullptr, 0, nullptr};
    // remaining() is taken after the shape has been read, so it counts only the bytes left for the
    // values.
    if (const int32_t status = readPrototypes(heapIdDir, file.get(), file.remaining(), shape,
                                              &read.protCounts, &read.total, &read.centres);
        status != REC_SUCCESS) {
        return status;
    }
    *means = read;
    DebugPrint("Number of Prototypes = %d\n", means->numProts);
    return REC_SUCCESS;
}

int32_t ReadCovarianceFile(MemDirectory* heapIdDir, const char* path, CovarianceModel* covariance) {
    if (heapIdDir == nullptr || path == nullptr || covariance == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const ModelFile file(path);
    if (!file) {
        reportOpenFailure(path);
        return REC_FILE_ERROR;
    }
    PrototypeShape shape;
    if (const int32_t status =
            readShape(file.get(), shape, "Unknown version id in covariance file", REC_FILE_ERROR);
        status != REC_SUCCESS) {
        return status;
    }
    int32_t* perProt = nullptr;
    int32_t* weights = nullptr;
    // Null for the single value: the matrix follows the per-prototype values directly, without the
    // total a means file has between them.
    if (const int32_t status = readPrototypes(heapIdDir, file.get(), file.remaining(), shape,
                                              &perProt, nullptr, &weights);
        status != REC_SUCCESS) {
        return status;
    }
    covariance->numProts = shape.numProts;
    covariance->dim = shape.dim;
    covariance->protValues = perProt;
    covariance->weights = weights;
    return REC_SUCCESS;
}

// Leaves the stream at the first byte after the header. Call it at the start of the file: without
// the tag it rewinds to the beginning, reports version 1 and leaves `mode` unchanged, so the
// caller should give `mode` a default.
int32_t ReadModelFileHeader(FILE* stream, uint8_t* mode, uint8_t* version) {
    if (stream == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    char tag[4];
    if (!readBytes(stream, tag, 4)) {
        return REC_FILE_ERROR;
    }
    if (std::memcmp(tag, kHeaderTag, 4) != 0) {
        if (version != nullptr) {
            *version = 1;
        }
        std::rewind(stream);
        return REC_SUCCESS;
    }
    uint8_t fixed[6];  // contents name, mode, version
    if (!readBytes(stream, fixed, sizeof fixed)) {
        return REC_FILE_ERROR;
    }
    uint8_t length[2];
    if (!readBytes(stream, length, 2)) {
        return REC_FILE_ERROR;
    }
    const uint8_t fileVersion = fixed[5];
    // The byte order of the length depends on the version: bytes 01 02 mean 258 from version 3 on
    // and 513 before that.
    const uint32_t rest =
        fileVersion > 2 ? (length[0] << 8) | length[1] : length[0] | (length[1] << 8);
    // Read rather than seek past the rest, so that a header longer than its
    // file is a short read.
    char skipped[4096];
    // Works through the rest in pieces of at most 4096 bytes; a rest of 5000 takes one read of
    // 4096 and one of 904.
    for (uint32_t left = rest; left > 0;) {
        const uint32_t chunk = std::min<uint32_t>(left, sizeof skipped);
        if (!readBytes(stream, skipped, chunk)) {
            return REC_FILE_ERROR;
        }
        left -= chunk;
    }
    if (mode != nullptr) {
        *mode = fixed[4];
    }
    if (version != nullptr) {
        *version = fileVersion;
    }
    return REC_SUCCESS;
}

// Writes the 12 fixed bytes and then the rest, in the form ReadModelFileHeader expects. `rest` may
// be null only when `restLength` is 0.
int32_t WriteModelFileHeader(FILE* stream, const char* tag, uint8_t mode, uint8_t version,
                             uint16_t restLength, const void* rest) {
    if (stream == nullptr || tag == nullptr || (restLength > 0 && rest == nullptr)) {
        return REC_INVALID_ARGUMENT;
    }
    uint8_t header[kHeaderFixedSize];
    std::copy_n(kHeaderTag, 4, header);
    // The name field is exactly four bytes without a terminator: longer tags are cut and shorter
    // ones padded with spaces, so "ab" becomes "ab" and two spaces.
    std::memcpy(header + 4, tag, strnlen(tag, 4));
    std::memset(header + 4 + strnlen(tag, 4), ' ', 4 - strnlen(tag, 4));
    header[8] = mode;
    header[9] = version;
    const uint8_t high = static_cast<uint8_t>(restLength >> 8);
    const uint8_t low = static_cast<uint8_t>(restLength & 0xFF);
    // Has to match the readers, which take the high byte first only for versions above 2.
    header[10] = version > 2 ? high : low;
    header[11] = version > 2 ? low : high;
    if (std::fwrite(header, 1, sizeof header, stream) != sizeof header ||
        (restLength > 0 && std::fwrite(rest, 1, restLength, stream) != restLength)) {
        return REC_FILE_ERROR;
    }
    return REC_SUCCESS;
}

// Steps over a header in memory instead of a stream. Data without the tag, or shorter than four
// bytes, counts as version 1 and `*position` stays put. On success with a header, `*position`
// moves to the first byte behind it.
int32_t PrintModelFileHeader(const uint8_t** position, uint32_t available, uint8_t* version) {
    if (position == nullptr || *position == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const uint8_t* header = *position;
    if (available < 4 || std::memcmp(header, kHeaderTag, 4) != 0) {
        if (version != nullptr) {
            *version = 1;
        }
        return REC_SUCCESS;
    }
    if (available < kHeaderFixedSize) {
        return REC_FILE_ERROR;
    }
    const uint8_t headerVersion = header[9];
    const uint32_t rest =
        headerVersion > 2 ? (header[10] << 8) | header[11] : header[10] | (header[11] << 8);
    // The earlier size check keeps this subtraction from wrapping below zero. With 20 bytes
    // available, the rest may be at most 8.
    if (rest > available - kHeaderFixedSize) {
        return REC_FILE_ERROR;
    }
    DebugPrint("Reading ");
    for (int i = 4; i < 8; ++i) {
        DebugPrint("%c", header[i]);
    }
    DebugPrint(" written in %s mode", header[8] == 1 ? "int" : "flt");
    DebugPrint(" and version number %d\n", headerVersion);
    DebugPrint("Length of rest of header - %d\n", static_cast<int>(rest));
    if (version != nullptr) {
        *version = headerVersion;
    }
    *position = header + kHeaderFixedSize + rest;
    return REC_SUCCESS;
}

// `numProts` and `numSpell` are both input and output: they supply the table size for files that
// do not store one, and receive the stored size when it differs.
int32_t ReadPrGaussGivChar(MemDirectory* heapIdDir, const char* path, int16_t** table,
                           uint16_t* numProts, uint16_t* numSpell) {
    if (heapIdDir == nullptr || path == nullptr || table == nullptr || numProts == nullptr ||
        numSpell == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const ModelFile file(path);
    if (!file) {
        LogWarning("Couldn't read file in ReadPrGaussGivChar()");
        return REC_FILE_ERROR;
    }
    uint8_t mode = 0;
    uint8_t version = 1;
    if (const int32_t status = ReadModelFileHeader(file.get(), &mode, &version);
        status != REC_SUCCESS) {
        return status;
    }
    // Below version 2 these passed values stay in force; version 2 stores both as little-endian
    // words and later versions as big-endian ones.
    uint16_t spell = *numSpell;
    uint16_t prots = *numProts;
    if (version >= 3) {
        if (ReadBigEndian(&spell, 2, 1, file.get()) != REC_SUCCESS ||
            ReadBigEndian(&prots, 2, 1, file.get()) != REC_SUCCESS) {
            return REC_FILE_ERROR;
        }
    } else if (version == 2) {
        if (!readLe16(file.get(), spell) || !readLe16(file.get(), prots)) {
            return REC_FILE_ERROR;
        }
    }
    const uint64_t cells = uint64_t{spell} * prots;
    // Each cell takes 2 bytes, so a 100 by 50 table needs 10,000 bytes still in the file.
    if (cells * 2 > UINT32_MAX || cells * 2 > file.remaining()) {
        return REC_FILE_ERROR;
    }
    // ReadBigEndian would also return 1 for no cells; testing here avoids taking a block first. An
    // empty older table succeeds.
    if (cells == 0 && version >= 3) {
        return 1;
    }
    auto* values = allocBlock<int16_t>(heapIdDir, cells, "Allocating ppPrGaussGivChar");
    if (values == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    const uint32_t count = static_cast<uint32_t>(cells);
    const bool ok = version >= 3 ? ReadBigEndian(values, 2, count, file.get()) == REC_SUCCESS
                                 : readLeArray(file.get(), values, count);
    if (!ok) {
        return REC_FILE_ERROR;
    }
    // The caller's sizes change only now, after the values have been read, so a failed call leaves
    // them as passed.
    if (spell != *numSpell) {
        LogPrint(LOG_INFO,
                 "ReadPrGaussGivChar: NumSpell mismatch! Passed %u, Read from MMF - %u, "
                 "Continuing w/ %u.\n",
                 *numSpell, spell, spell);
        *numSpell = spell;
    }
    if (prots != *numProts) {
        LogPrint(LOG_INFO,
                 "ReadPrGaussGivChar: NumProts mismatch! Passed %u, Read from MMF - %u, "
                 "Continuing w/ %u.\n",
                 *numProts, prots, prots);
        *numProts = prots;
    }
    *table = values;
    return REC_SUCCESS;
}
