#pragma once

// Small services the recognition components share: attribute strings and
// data directory specifications of the set-up information, opening model
// image files, file utilities, and entry points that do nothing here.

#include <cstdint>
#include <cstdio>

#include "recognition/runtime/ModelImage.h"
#include "recognition/runtime/RecTypes.h"

// Local calendar fields of one file time (month 0 to 11, years since 1900).
struct FileTimeFields {
    uint16_t day;
    uint16_t month;
    uint16_t year;
    uint16_t second;
    uint16_t minute;
    uint16_t hour;
};

struct FileInfo {
    FileTimeFields modified;
    FileTimeFields accessed;
    FileTimeFields modifiedAgain;  // the modification time once more
    uint32_t size;                 // bytes; larger files read 4,294,967,295
};

// "name=value", "name value" or a bare name: the name's length, and where the
// value starts (0: no value). 87 for a null string.
REC_API int32_t SUGetAttribPos(const char* attribute, uint32_t* nameLength,
                               uint32_t* valuePosition);
// Splits "first;second;rest" into the given buffers (any may be null). A field
// is stored only when its length is at most the buffer size minus 2. Without
// a second ';' the third field is a copy of the first. 0, or -1.
REC_API int32_t SUParseDataDirSpec(const char* spec, char* first, uint32_t firstSize, char* second,
                                   uint32_t secondSize, char* third, uint32_t thirdSize);
// Loads a model image file whose size less the image header must be a whole
// number of records (else 1010); a missing file gives 2.
REC_API int32_t SUOpenMMF(const char* path, MmfHandle* image, uint32_t recordSize,
                          uint16_t extraRecords);
// Reads a whole file into a buffer of MMFSLoad; *stream stays null.
REC_API int32_t SUOpenMMFS(void** image, const char* path, FILE** stream);

REC_API int32_t FileCopy(const char* source, const char* destination);
REC_API int32_t FileInfoGet(const char* path, FileInfo* info);
// Makes one folder, not its parents: 2 when that fails, also when it exists.
REC_API int32_t MakeDirectory(const char* path);

// No window message queue here: returns 0 at once.
REC_API int32_t RefreshWindow();
// The runtime takes no locks and prints no debug lines.
REC_API int32_t CreateSem(...);
REC_API int32_t LockSem(...);
REC_API int32_t UnlockSem(...);
REC_API int32_t Debugf(const char* format, ...);
