#pragma once

// Model images: relocatable blocks of fixed-size records addressed by unit
// number, held in memory as one allocation and stored on disk as a byte copy
// of it (".mmf" files). A free-run list in the image header hands out runs of
// units. All multi-byte fields are little-endian.

#include <cstdint>
#include <cstdio>

#include "recognition/runtime/RecTypes.h"

// Byte layout of an image.
constexpr uint32_t MMF_TAG_SIZE = 12;        // "ZOQ WIN A", LF, CR, NUL
constexpr uint32_t MMF_STATE_OFFSET = 12;    // '_', or 'M' while modified
constexpr uint32_t MMF_VERSION_OFFSET = 13;  // "TEC%6d\n\r" and its NUL
constexpr uint32_t MMF_COUNT_OFFSET = 26;    // modification count, 16-bit
constexpr uint32_t MMF_UNIT_SIZE_OFFSET = 28;
constexpr uint32_t MMF_IMAGE_SIZE_OFFSET = 32;
constexpr uint32_t MMF_UNIT_COUNT_OFFSET = 36;
constexpr uint32_t MMF_GROWTH_OFFSET = 40;
constexpr uint32_t MMF_RUN_COUNT_OFFSET = 44;
constexpr uint32_t MMF_RUN_CAPACITY_OFFSET = 48;
constexpr uint32_t MMF_RUNS_OFFSET = 52;  // entries of first unit, length
constexpr uint32_t MMF_RUN_CAPACITY = 500;
constexpr uint32_t MMF_DATA_OFFSET = 4052;
constexpr uint32_t MMF_OVERHEAD = 4054;  // header and the two closing zero bytes
constexpr uint32_t MMF_MAX_PATH = 511;

// An image in memory. Growing may move it: take the pointers again after
// every operation that can grow the image.
struct MmfHandle {
    uint8_t* header;    // the image start
    uint8_t* freeRuns;  // image + 52
    uint8_t* data;      // image + 4052
    void* block;        // the allocation, released by MMFDrop
};

// `directory` (may be null) and `name` are joined with '/'; a joined path of
// more than 511 characters is refused with 87.
REC_API int32_t MMFCreate(const char* directory, const char* name, MmfHandle* handle,
                          uint32_t unitSize, uint32_t unitCount, uint32_t growth);
REC_API int32_t MMFLoad(const char* directory, const char* name, MmfHandle* handle,
                        uint32_t bufferSize);
REC_API int32_t MMFSave(const char* directory, const char* name, const MmfHandle* handle);
REC_API int32_t MMFDrop(const char* directory, const char* name, MmfHandle* handle);
REC_API int32_t MMFAlloc(MmfHandle* handle, uint32_t bytes, uint32_t* firstUnit);
REC_API int32_t MMFFree(MmfHandle* handle, uint32_t bytes, uint32_t firstUnit);
REC_API int32_t MMFRealloc(MmfHandle* handle, uint32_t oldBytes, uint32_t newBytes,
                           uint32_t* firstUnit);
REC_API int32_t MMFExpand(MmfHandle* handle);
REC_API int32_t MMFModifyBegin(MmfHandle* handle);
REC_API int32_t MMFModifyEnd(MmfHandle* handle);
// Reads the first `size` bytes of any file into a new buffer; with keepOpen
// the open file, positioned after them, is handed back in *stream.
REC_API int32_t MMFSLoad(const char* directory, const char* name, uint32_t size, void** buffer,
                         FILE** stream, int32_t keepOpen);
REC_API int32_t MMFSDrop(void* buffer);
