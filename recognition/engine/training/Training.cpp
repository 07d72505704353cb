/*
 * Keeps one user's training state in a small file, works out from it and the sample count what
 * training can do next, and packs the user's model files into one archive or unpacks them.
 * computeAbility serves both the query entry and the build entry. One list of names ties backup to
 * restore: it decides what is written and what is accepted back. An archive starts with an offset
 * word that leads to the header, and the entries follow the header to the end of the file. The
 * state file and restored files are replaced through AtomicFile. Label conversion stands apart and
 * serves the per-word training entries.
 */
#include "recognition/engine/training/Training.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/fs/AtomicFile.h"
#include "platform/paths/Paths.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/Params.h"
#include "recognition/engine/convert/ModelConvert.h"
#include "recognition/engine/training/TrainingOutputs.h"
#include "recognition/runtime/SetupHelpers.h"

namespace marrin {

namespace {

constexpr char kArchiveMagic[12] = {'Z', 'O', 'Q', ' ', 'W', 'I', 'N', ' ', 'A', '\n', '\r', '\0'};
constexpr char kArchiveVersion[4] = {'1', '.', '2', '\0'};
// Offsets are counted from the start of the header, not of the archive. Together they describe a
// 42-byte block, and the bytes between the fields stay zero. Backup and restore share them, so
// moving one changes the format and makes existing archives unreadable.
constexpr uint32_t kFormatAt = 12;
constexpr uint32_t kVersionAt = 24;
constexpr uint32_t kEndAt = 36;
constexpr uint32_t kMarkAt = 40;
// Files are copied in pieces of this size, so memory use does not grow with the size of a model
// file.
constexpr uint32_t kCopyChunk = 65536;

std::string inFolder(const std::string& folder, std::string_view name) {
    return folder + "/" + std::string(name);
}

bool fileExists(const std::string& path, uint32_t* size = nullptr) {
    FileInfo info{};
    // Any failure to get the information counts as a missing file, and the size is then left
    // unwritten.
    if (FileInfoGet(path.c_str(), &info) != REC_SUCCESS) {
        return false;
    }
    if (size != nullptr) {
        *size = info.size;
    }
    return true;
}

// Assembles the value byte by byte, so files read the same on hosts of either byte order: 2C 01 00
// 00 gives 300. Each byte is widened before the shift, because a top byte of 0x80 or more would
// not fit a signed int.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The user's model files in archive order; codebook files for codebooks
// 0 .. codebooks - 1.
std::vector<std::string> archiveNames(uint32_t codebooks) {
    std::vector<std::string> names = {"words.mmf", "protlvl.usr", "algrph.mmf", "basf.mmf",
                                      "basf",      "lxlen.int",   "lxlen.flt",  "hist.int",
                                      "hist.flt",  "worddata",    "params"};
    // Each codebook adds 14 names to the 11 fixed ones, so two codebooks give 11 + 2 * 14 = 39,
    // with names such as "cov1.int" and "fen1". Restore accepts only names from this list, so a
    // new model file must be added here to be both saved and restored.
    for (uint32_t d = 0; d < codebooks; ++d) {
        const std::string n = std::to_string(d);
        for (const char* base : {"cov", "eig", "mns", "pgc"}) {
            names.push_back(base + n + ".int");
            names.push_back(base + n + ".flt");
        }
        names.push_back("pgc" + n + ".cnt");
        for (const char* base : {"tree", "fen"}) {
            names.push_back(base + n + ".int");
            names.push_back(base + n + ".flt");
        }
        names.push_back("fen" + n);
    }
    return names;
}

bool writeAll(std::FILE* f, const void* data, size_t size) {
    return std::fwrite(data, 1, size, f) == size;
}
bool readAll(std::FILE* f, void* data, size_t size) {
    return std::fread(data, 1, size, f) == size;
}

// Puts the position back where it was, so callers can measure the file and then read on from the
// start. Gives -1 on failure.
int64_t streamLength(std::FILE* f) {
    const long at = std::ftell(f);
    if (at < 0 || std::fseek(f, 0, SEEK_END) != 0) {
        return -1;
    }
    const long end = std::ftell(f);
    return std::fseek(f, at, SEEK_SET) == 0 ? end : -1;
}

// Appends one entry: name length, name, size, bytes.
bool writeEntry(std::FILE* archive, const std::string& path, const std::string& name, uint32_t size,
                uint64_t* end) {
    File source(std::fopen(path.c_str(), "rb"));
    if (!source) {
        return false;
    }
    uint8_t word[4];
    // The stored name length includes the terminating zero. "basf" is stored as 5, so an entry
    // with 100 bytes of data takes 4 + 5 + 4 + 100 = 113 bytes.
    putLe32(word, static_cast<uint32_t>(name.size() + 1));
    if (!writeAll(archive, word, 4) || !writeAll(archive, name.c_str(), name.size() + 1)) {
        return false;
    }
    putLe32(word, size);
    if (!writeAll(archive, word, 4)) {
        return false;
    }
    // The size was measured by the caller and is already in the archive, so exactly that many
    // bytes must follow. A file that has grown since is cut at that size. An empty file needs no
    // chunk and skips the loop.
    std::vector<uint8_t> chunk(std::min(size, kCopyChunk));
    for (uint32_t left = size; left > 0;) {
        const uint32_t n = std::min(left, kCopyChunk);
        if (!readAll(source.get(), chunk.data(), n) || !writeAll(archive, chunk.data(), n)) {
            return false;  // the file shrank or the archive cannot grow
        }
        left -= n;
    }
    *end += 4 + name.size() + 1 + 4 + size;
    return true;
}

}  // namespace

int32_t readTrainState(const std::string& folder, TrainState* state) {
    *state = TrainState{};
    File file(std::fopen(inFolder(folder, TRAIN_STATE_FILE).c_str(), "rb"));
    // Any failure to open counts as a fresh user, and the defaults set above stand.
    if (!file) {
        return REC_SUCCESS;
    }
    uint8_t bytes[TRAIN_STATE_BYTES];
    // The fields are decoded only after all 16 bytes have arrived, so a short file leaves the
    // defaults in place and not a partly filled state.
    if (!readAll(file.get(), bytes, sizeof bytes)) {
        return REC_FILE_ERROR;
    }
    state->level = le32(bytes);
    state->progress = le32(bytes + 4);
    std::memcpy(state->reserved, bytes + 8, sizeof state->reserved);
    return REC_SUCCESS;
}

int32_t writeTrainState(const std::string& folder, const TrainState& state) {
    uint8_t bytes[TRAIN_STATE_BYTES];
    putLe32(bytes, state.level);
    putLe32(bytes + 4, state.progress);
    // The reserved bytes are carried through unchanged, so reading the state and writing it back
    // loses nothing.
    std::memcpy(bytes + 8, state.reserved, sizeof state.reserved);
    try {
        // Other programs may be reading the user's models: replace, never rewrite.
        zoq::platform::AtomicFile file(inFolder(folder, TRAIN_STATE_FILE));
        file.write(bytes, sizeof bytes);
        file.commit();
    } catch (const std::exception&) {
        return REC_FILE_ERROR;
    }
    return REC_SUCCESS;
}

int32_t computeAbility(const std::string& folder, RETrainAbilityRequest* request) {
    const AbilityWords w(request->words);  // w[k] is word k of the record
    TrainState state;
    if (const int32_t status = readTrainState(folder, &state); status != REC_SUCCESS) {
        return status;
    }
    // Word 5 carries the level and word 1 the progress. Words 8, 7 and 6 follow below as training
    // state, percentage and time.
    w[5] = state.level;
    w[1] = state.progress;
    uint32_t c = 0;
    uint32_t characters = 0;
    double ratio = 0;
    // Samples that cannot be counted are treated as none, not as an error. Only the first count is
    // used further on.
    if (GetRCardStats(folder.c_str(), TRAIN_SAMPLE_FILE, &c, &characters, &ratio) != REC_SUCCESS) {
        c = 0;
    }
    // A folder without a state file gains one here. A folder that cannot be written ends the call
    // before words 6 to 8 are set.
    if (writeTrainState(folder, state) != REC_SUCCESS) {
        return REC_FILE_ERROR;
    }
    // The target is 2c + 50 below 500 samples, 1050 up to 999, and from 1000 on the count itself.
    // The products are 64-bit and the divisions drop the remainder: for c = 100 the target is 250,
    // e is 6000 / 800 = 7 and d is 15000 / 800 = 18.
    const uint64_t target = c < 500 ? 2ull * c + 50 : c < 1000 ? 1050 : c;
    const auto e = static_cast<uint32_t>(60ull * c / 800);
    const auto d = static_cast<uint32_t>(60ull * target / 800);
    const uint32_t p = state.progress;
    const auto set = [&](uint32_t trainState, uint64_t percent, uint64_t time) {
        w[8] = trainState;
        w[7] = static_cast<uint32_t>(percent);
        w[6] = static_cast<uint32_t>(time);
    };
    // Reaches 100 at 200 samples and stays there; 50 samples give 25.
    const uint64_t buildPercent = c < 200 ? 100ull * c / 200 : 100;
    switch (state.level) {
        // The percentage starts over in each band, because each has its own goal: 15 samples give
        // 75 percent of 20, 30 samples give 60 percent of 50, and 80 samples give 40 percent of
        // 200.
        case 1:
            if (c < 20) {
                set(TRAIN_NEEDS_SAMPLES, 100ull * c / 20, 0);
            } else if (c < 50) {
                set(TRAIN_CAN_TRAIN, 100ull * c / 50, e);
            } else {
                set(TRAIN_CAN_BUILD, buildPercent, d);
            }
            break;
        // The sample count no longer decides the state here, only the progress does. The time
        // shrinks with the work left: e = 7 at progress 40 gives 7 * 60 / 100 = 4.
        case 2:
            if (p < 100) {
                set(TRAIN_CAN_TRAIN, 100, uint64_t{e} * (100 - p) / 100);
            } else {
                set(TRAIN_CAN_BUILD, buildPercent, d);
            }
            break;
        case 4:
            if (p == 0 && c < 20) {
                set(TRAIN_NEEDS_SAMPLES, 100ull * c / 20, 0);
            } else if (p > 0 && p < 100) {
                set(TRAIN_CAN_BUILD, 100, uint64_t{d} * (100 - p) / 100);
            }
            break;
        case 8:
            set(TRAIN_NEEDS_SAMPLES, 0, 0);
            break;
        // An unlisted level leaves words 6 to 8 as the caller passed them.
        default:
            break;
    }
    return REC_SUCCESS;
}

bool userFolderOf(const CVOpenStruct* settings, std::string* folder) {
    if (settings == nullptr || settings->userFolder == nullptr || *settings->userFolder == '\0') {
        return false;
    }
    // The paths are compared as text, so two spellings of one folder count as different. A missing
    // system folder counts as different too, and the output string is written only on success.
    if (settings->systemFolder != nullptr &&
        std::strcmp(settings->userFolder, settings->systemFolder) == 0) {
        return false;
    }
    *folder = settings->userFolder;
    return true;
}

}  // namespace marrin

using namespace marrin;

int32_t CVTrainAbilityGet(void* handle, void* data, ComponentEntry*) {
    auto* open = static_cast<CVOpenStruct*>(handle);
    auto* request = static_cast<RETrainAbilityRequest*>(data);
    if (request == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const AbilityWords w(request->words);
    std::string folder;
    // Having no separate user folder is not an error here: the caller gets level 1, no progress
    // and the state that asks for samples, and no file is touched.
    if (!userFolderOf(open, &folder)) {
        w[1] = 0;
        w[5] = 1;
        w[6] = w[7] = w[8] = 0;
        w[2] = 16;
        w[3] = 0;
        w[4] = 1;
        return REC_SUCCESS;
    }
    // Words 2 to 4 are the same constants as in the branch above and are set even when the
    // computation fails, so the status is held back until they are written.
    const int32_t status = computeAbility(folder, request);
    w[2] = 16;
    w[3] = 0;
    w[4] = 1;
    return status;
}

int32_t CVTrainProcess(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainProcessRequest*>(data);
    if (request == nullptr || request->setup == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const SetupInfo& setup = *request->setup;
    const ComponentSpec* search = nullptr;
    // A null component array is treated as an empty list, and null or unnamed entries are skipped.
    // The first component called "search" wins.
    for (uint32_t i = 0; setup.components != nullptr && i < setup.componentCount; ++i) {
        const ComponentSpec* spec = setup.components[i];
        if (spec != nullptr && spec->name != nullptr && std::strcmp(spec->name, "search") == 0) {
            search = spec;
            break;
        }
    }
    if (search == nullptr) {
        return 88;
    }
    char first[256] = {};
    char second[256] = {};
    if (search->dataDirSpec == nullptr ||
        SUParseDataDirSpec(search->dataDirSpec, first, sizeof first, second, sizeof second, nullptr,
                           0) != REC_SUCCESS) {
        return -1;
    }
    // Only the second folder of the specification is used as the user's folder.
    const std::string folder = second;
    if (folder.empty()) {
        return REC_INVALID_ARGUMENT;
    }
    RETrainAbilityRequest ability{sizeof(RETrainAbilityRequest), {}};
    if (const int32_t status = computeAbility(folder, &ability); status != REC_SUCCESS) {
        return status;
    }
    // The words array begins after the record's size field, so words[7] is word 8 of the record,
    // the training state. The images are built only when that state allows it and the request's
    // percent is 100. Otherwise the call succeeds, having only refreshed the state file.
    if (ability.words[7] != TRAIN_CAN_BUILD || request->percent != 100) {
        return REC_SUCCESS;
    }
    if (const int32_t status = FileToMMF(folder.c_str()); status != REC_SUCCESS) {
        return status;
    }
    // A finished pass: the next ability reads state 4 with nothing left to do.
    TrainState state;
    // Read again so that the reserved bytes survive; the level and progress are replaced at once.
    readTrainState(folder, &state);
    state.level = 2;
    state.progress = 100;
    return writeTrainState(folder, state);
}

int32_t CVTrainBackup(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainFileRequest*>(data);
    if (request == nullptr || request->folder == nullptr || request->path == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const std::string folder = request->folder;
    // The codebook files to take depend on the folder's parameter file: a
    // folder without one cannot be backed up whole, and its archive is left
    // without a header.
    uint16_t codebooks = 0;
    if (const int32_t status = GetParam(folder.c_str(), "CB_ACTIVE_NUM", &codebooks, 0);
        status != REC_SUCCESS) {
        return status;
    }
    // This mode does not create the file. The caller must supply an archive that already begins
    // with the offset word.
    File archive(std::fopen(request->path, "rb+"));
    if (!archive) {
        return REC_FILE_ERROR;
    }
    uint8_t word[4];
    const int64_t length = streamLength(archive.get());
    if (!readAll(archive.get(), word, 4)) {
        return REC_INVALID_ARGUMENT;
    }
    // The header may not cover its own offset word nor start past the end.
    const uint32_t o = le32(word);
    // A length of -1 from a failed measurement is refused here as well, since every offset is
    // greater. With o = 4 the header takes bytes 4 to 45 and the first entry starts at byte 46.
    if (o < 4 || o > length ||
        std::fseek(archive.get(), o + TRAIN_ARCHIVE_HEADER_BYTES, SEEK_SET) != 0) {
        return REC_INVALID_ARGUMENT;
    }
    // Kept in 64 bits so that passing the 32-bit limit of the header field is noticed and not
    // wrapped.
    uint64_t end = uint64_t{o} + TRAIN_ARCHIVE_HEADER_BYTES;
    for (const std::string& name : archiveNames(codebooks)) {
        const std::string path = inFolder(folder, name);
        uint32_t size = 0;
        // Missing model files are skipped, so an archive holds only what the folder had.
        if (!fileExists(path, &size)) {
            continue;
        }
        if (!writeEntry(archive.get(), path, name, size, &end) || end > UINT32_MAX) {
            return REC_FILE_ERROR;  // no header: the archive is not taken for a whole one
        }
    }
    // The header last, once every entry is in place.
    uint8_t header[TRAIN_ARCHIVE_HEADER_BYTES] = {};
    std::memcpy(header, kArchiveMagic, sizeof kArchiveMagic);
    header[kFormatAt] = 'A';
    std::memcpy(header + kVersionAt, kArchiveVersion, sizeof kArchiveVersion);
    putLe32(header + kEndAt, static_cast<uint32_t>(end));
    header[kMarkAt] = '*';
    // The flush brings out a failed entry write, such as on a full disk, while the header is still
    // unwritten.
    if (std::fflush(archive.get()) != 0 || std::fseek(archive.get(), o, SEEK_SET) != 0 ||
        !writeAll(archive.get(), header, sizeof header)) {
        return REC_FILE_ERROR;
    }
    // The close can still fail on buffered data, so its result becomes the status. Releasing first
    // keeps the closer from closing the file again.
    return std::fclose(archive.release()) == 0 ? REC_SUCCESS : REC_FILE_ERROR;
}

namespace {

// Every name a backup can write, for any codebook count a model may have.
const std::set<std::string>& restorableNames() {
    // Built once, on first use, for the largest codebook count, so an archive is accepted whatever
    // number of codebooks its model had.
    static const std::set<std::string> names = [] {
        const auto list = archiveNames(MAX_CODEBOOKS);
        return std::set<std::string>(list.begin(), list.end());
    }();
    return names;
}

// Copies `size` bytes of the archive into a new file renamed over folder/name.
int32_t restoreEntry(std::FILE* archive, const std::string& folder, const std::string& name,
                     uint32_t size) {
    const auto target = zoq::platform::paths::childPath(folder, name);
    if (!target) {
        return REC_FILE_ERROR;
    }
    try {
        // The commit is reached only after all bytes have been copied, so an archive that ends
        // early gives an error before the old file is replaced.
        zoq::platform::AtomicFile file(*target);
        std::vector<uint8_t> chunk(std::min(size, kCopyChunk));
        for (uint32_t left = size; left > 0;) {
            const uint32_t n = std::min(left, kCopyChunk);
            if (!readAll(archive, chunk.data(), n)) {
                return REC_FILE_ERROR;
            }
            file.write(chunk.data(), n);
            left -= n;
        }
        file.commit();
    } catch (const std::exception&) {
        return REC_FILE_ERROR;
    }
    return REC_SUCCESS;
}

}  // namespace

int32_t CVTrainRestore(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainFileRequest*>(data);
    if (request == nullptr || request->folder == nullptr || request->path == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const std::string folder = request->folder;
    File archive(std::fopen(request->path, "rb"));
    if (!archive) {
        return REC_FILE_ERROR;
    }
    const int64_t length = streamLength(archive.get());
    uint8_t word[4];
    uint8_t header[TRAIN_ARCHIVE_HEADER_BYTES];
    // The offset is compared with the length before the seek, because seeking past the end of a
    // file can succeed. A header cut short fails at the read that follows.
    if (length < 0 || !readAll(archive.get(), word, 4) || le32(word) > length ||
        std::fseek(archive.get(), le32(word), SEEK_SET) != 0 ||
        !readAll(archive.get(), header, sizeof header)) {
        return REC_FILE_ERROR;
    }
    // A different format or version gets its own status, so callers can tell it from a damaged or
    // unreadable archive.
    if (header[kFormatAt] != 'A' ||
        std::memcmp(header + kVersionAt, kArchiveVersion, sizeof kArchiveVersion) != 0) {
        return TRAIN_ARCHIVE_FORMAT;
    }
    // Every length is bounded by what is left of the archive.
    const auto left = [&] { return length - std::ftell(archive.get()); };
    // Fewer than four remaining bytes end the loop as a normal finish. Entries take effect as they
    // are read, so an error further on leaves the files restored before it in place.
    while (readAll(archive.get(), word, 4)) {
        const uint32_t nameLength = le32(word);
        // The length counts the terminating zero, so 2 is the shortest usable name. It is checked
        // before the string is allocated.
        if (nameLength < 2 || nameLength > TRAIN_ARCHIVE_NAME_MAX || nameLength > left()) {
            return REC_FILE_ERROR;
        }
        std::string name(nameLength, '\0');
        if (!readAll(archive.get(), name.data(), nameLength) || name.back() != '\0') {
            return REC_FILE_ERROR;
        }
        // The stored zero must go before the lookup, or the name would equal none in the set.
        name.pop_back();
        if (name.find('\0') != std::string::npos || restorableNames().count(name) == 0) {
            return REC_FILE_ERROR;  // only the plain model names a backup writes
        }
        if (!readAll(archive.get(), word, 4) || le32(word) > left()) {
            return REC_FILE_ERROR;
        }
        if (const int32_t status = restoreEntry(archive.get(), folder, name, le32(word));
            status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

// This entry and the two after it ignore their arguments and change nothing, so null pointers are
// accepted.
int32_t CVTrainSave(void*, void*, ComponentEntry*) {
    return REC_NOT_SUPPORTED;
}
int32_t CVTrainRevert(void*, void*, ComponentEntry*) {
    return REC_NOT_SUPPORTED;
}
int32_t CVTrainOffline(void*, void*, ComponentEntry*) {
    return REC_NOT_SUPPORTED;
}

int32_t SymChangeLabel(MemDirectory* heapIdDir, char** label, uint16_t* capacity,
                       const RecSymbol* symbols, uint32_t count) {
    if (label == nullptr || capacity == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // No symbols means an empty label. The block and its capacity are kept for the next one.
    if (symbols == nullptr || count == 0) {
        if (*label != nullptr && *capacity > 0) {
            **label = '\0';
        }
        return REC_SUCCESS;
    }
    // The terminator needs a place too, so a capacity of 10 holds at most 9 symbols. The largest
    // count is 65534, because count + 1 must still fit the 16-bit capacity. If growing fails, the
    // old label and capacity stay as they were.
    if (count >= *capacity || *label == nullptr) {
        void* grown = count < UINT16_MAX && heapIdDir != nullptr
                          ? MemSubAllocFromHeapIdDir(heapIdDir, count + 1)
                          : nullptr;
        if (grown == nullptr) {
            LogWarning("ChangeLabel: Could not allocate ppszLabel\n");
            return REC_OUT_OF_MEMORY;
        }
        *label = static_cast<char*>(grown);  // the old block goes with its heap
        *capacity = static_cast<uint16_t>(count + 1);
    }
    // Each symbol gives exactly one byte, so the text always fits the space checked above. A
    // character keeps the low byte of its code, and a symbol of unknown kind becomes '?'.
    for (uint32_t i = 0; i < count; ++i) {
        const RecSymbol s = symbols[i];
        char c = '?';
        if (s.kind == SYM_KIND_CHAR) {
            c = static_cast<char>(s.code & 0xFF);
        } else if (s.kind == SYM_KIND_CONTROL && s.code == SYM_CODE_SPACE) {
            c = ' ';
        } else if (s.kind == SYM_KIND_CONTROL && s.code == SYM_CODE_LINE_BREAK) {
            c = '\n';
        }
        (*label)[i] = c;
    }
    (*label)[count] = '\0';
    return REC_SUCCESS;
}
