/*
 * Turns attribute strings and directory specifications into fields, checks model image files
 * before loading them, and wraps a few file operations. Nothing here keeps state between calls, so
 * the functions can be called in any order. Both image openers measure the file first through one
 * helper, which makes a missing file and an empty one look alike: size 0, reported as
 * REC_FILE_ERROR. The loading itself is left to MMFLoad and MMFSLoad, which receive sizes already
 * brought into 32 bits.
 */
#include "recognition/runtime/SetupHelpers.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <string_view>

#include "platform/fs/AtomicFile.h"
#include "recognition/runtime/FileOps.h"

namespace {

bool endsName(char c) {
    return c == ' ' || c == '=' || c == '\n' || c == '\0';
}
// The terminator is left out on purpose: the skip loop in SUGetAttribPos must stop at the end of
// the string.
bool separatesValue(char c) {
    return c == ' ' || c == '=' || c == '\n';
}

// Stores `field` when its length is at most size - 2; a null buffer skips it.
bool storeField(std::string_view field, char* buffer, uint32_t size) {
    if (buffer == nullptr) {
        return true;
    }
    // The size is tested first because size - 2 is unsigned and would wrap to a huge limit for 0
    // or 1. A 10-byte buffer takes at most 8 characters.
    if (size < 2 || field.size() > size - 2) {
        return false;
    }
    field.copy(buffer, field.size());  // an empty field may have no data pointer
    buffer[field.size()] = '\0';
    return true;
}

// The size of a model image file; one that cannot be opened says so and
// counts as size 0.
uint64_t imageFileSize(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::printf("Error: Could not open file %s\n", path);
        std::fflush(stdout);
        return 0;
    }
    // A stream whose size cannot be told also counts as 0, so the openers refuse it.
    const uint64_t size = zoq::rec::detail::streamSize(file).value_or(0);
    std::fclose(file);
    return size;
}

FileTimeFields timeFields(time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return FileTimeFields{
        static_cast<uint16_t>(local.tm_mday), static_cast<uint16_t>(local.tm_mon),
        static_cast<uint16_t>(local.tm_year), static_cast<uint16_t>(local.tm_sec),
        static_cast<uint16_t>(local.tm_min),  static_cast<uint16_t>(local.tm_hour)};
}

}  // namespace

// For "name=value" the results are 4 and 5; for "a = b" they are 1 and 4, since a run of
// separators is skipped as one. "name=" gives 4 and 5, a position that holds the terminator, so an
// empty value is not reported as 0.
int32_t SUGetAttribPos(const char* attribute, uint32_t* nameLength, uint32_t* valuePosition) {
    if (attribute == nullptr || nameLength == nullptr || valuePosition == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *nameLength = 0;
    *valuePosition = 0;
    uint32_t i = 0;
    while (!endsName(attribute[i])) {
        ++i;
    }
    *nameLength = i;
    // A newline directly after the name ends the attribute, although the loop below would skip one
    // that follows a space or '='.
    if (attribute[i] == '\0' || attribute[i] == '\n') {
        return REC_SUCCESS;
    }
    while (separatesValue(attribute[i])) {
        ++i;
    }
    *valuePosition = i;
    return REC_SUCCESS;
}

// "a;b;c;d" gives "a", "b" and "c;d", as only the first two semicolons split; "a;b" gives "a", "b"
// and "a". Fields are stored in order, so a -1 for a later field leaves the earlier ones filled.
int32_t SUParseDataDirSpec(const char* spec, char* first, uint32_t firstSize, char* second,
                           uint32_t secondSize, char* third, uint32_t thirdSize) {
    // Emptying all buffers up front means a failed call leaves no stale text from an earlier one.
    for (auto [buffer, size] : {std::pair{first, firstSize}, std::pair{second, secondSize},
                                std::pair{third, thirdSize}}) {
        if (buffer != nullptr && size > 0) {
            buffer[0] = '\0';
        }
    }
    if (spec == nullptr || *spec == '\0') {
        return -1;
    }
    const std::string_view text(spec);
    const size_t firstEnd = text.find(';');
    const size_t secondEnd =
        firstEnd == std::string_view::npos ? std::string_view::npos : text.find(';', firstEnd + 1);

    const std::string_view one = text.substr(0, firstEnd);
    // In "a;b;c" the semicolons are at 1 and 3, so the length is 3 - 1 - 1 = 1. Without a second
    // semicolon the length stays huge and substr cuts it at the end of the text.
    const std::string_view two = firstEnd == std::string_view::npos
                                     ? std::string_view{}
                                     : text.substr(firstEnd + 1, secondEnd - firstEnd - 1);
    if (!storeField(one, first, firstSize) || !storeField(two, second, secondSize)) {
        return -1;
    }
    if (third == nullptr) {
        return 0;
    }
    const std::string_view three =
        secondEnd == std::string_view::npos ? one : text.substr(secondEnd + 1);
    return storeField(three, third, thirdSize) ? 0 : -1;
}

int32_t SUOpenMMF(const char* path, MmfHandle* image, uint32_t recordSize, uint16_t extraRecords) {
    if (path == nullptr || image == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const uint64_t size = imageFileSize(path);
    if (size == 0) {
        return REC_FILE_ERROR;
    }
    // This must come before the modulo below. It follows the size test, so a missing file gives
    // REC_FILE_ERROR even with a record size of 0.
    if (recordSize == 0) {
        return REC_INVALID_ARGUMENT;
    }
    // The first comparison keeps the unsigned subtraction from wrapping. With records of 100
    // bytes, 300 bytes after the overhead pass and 350 do not.
    if (size < MMF_OVERHEAD || (size - MMF_OVERHEAD) % recordSize != 0) {
        return REC_IMAGE_SIZE_MISMATCH;
    }
    // Computed in 64 bits and then capped, so a large request saturates at UINT32_MAX instead of
    // wrapping to a small one.
    const uint64_t room = size + uint64_t{recordSize} * extraRecords;
    return MMFLoad(nullptr, path, image,
                   static_cast<uint32_t>(std::min<uint64_t>(room, UINT32_MAX)));
}

int32_t SUOpenMMFS(void** image, const char* path, FILE** stream) {
    if (path == nullptr || image == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const uint64_t size = imageFileSize(path);
    if (size == 0 || size > UINT32_MAX) {
        return REC_FILE_ERROR;
    }
    return MMFSLoad(nullptr, path, static_cast<uint32_t>(size), image, stream, 0);
}

int32_t FileCopy(const char* source, const char* destination) {
    if (source == nullptr || destination == nullptr) {
        return REC_FILE_ERROR;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        return REC_FILE_ERROR;
    }
    // Exceptions from the output file become a status here, so that they do not cross the C
    // interface.
    try {
        // An existing destination is replaced whole, never left half-written.
        zoq::platform::AtomicFile out(destination);
        char buffer[64 * 1024];
        // The last, short read sets the fail state but still delivers bytes, which gcount()
        // reveals; the next read delivers none and ends the loop.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
            out.write(buffer, static_cast<size_t>(in.gcount()));
        }
        // End of file and a read error both end the loop, and bad() tells them apart. Returning
        // here skips commit(), so a partial copy does not replace the destination.
        if (in.bad()) {
            return REC_FILE_ERROR;
        }
        out.commit();
    } catch (const std::exception&) {
        return REC_FILE_ERROR;
    }
    return REC_SUCCESS;
}

int32_t FileInfoGet(const char* path, FileInfo* info) {
    struct stat status {};
    if (path == nullptr || info == nullptr || ::stat(path, &status) != 0) {
        return REC_FILE_ERROR;
    }
    info->modified = timeFields(status.st_mtime);
    info->accessed = timeFields(status.st_atime);
    info->modifiedAgain = info->modified;
    info->size = static_cast<uint32_t>(std::min<uint64_t>(status.st_size, UINT32_MAX));
    return REC_SUCCESS;
}

int32_t MakeDirectory(const char* path) {
    if (path == nullptr || ::mkdir(path, 0777) != 0) {
        return REC_FILE_ERROR;
    }
    return REC_SUCCESS;
}

int32_t RefreshWindow() {
    return REC_SUCCESS;
}
int32_t CreateSem(...) {
    return REC_SUCCESS;
}
// Success here does not mean exclusion: callers that share data must arrange that themselves.
int32_t LockSem(...) {
    return REC_SUCCESS;
}
int32_t UnlockSem(...) {
    return REC_SUCCESS;
}
int32_t Debugf(const char*, ...) {
    return REC_SUCCESS;
}
