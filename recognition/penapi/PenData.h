#pragma once

// Pen data: the ink of one or more strokes (points, per-point device data,
// pen state, pen tip, times) in one growable little-endian body, behind a
// 24-byte handle block. Pen applications create, edit and query it and pass it
// between programs as a flat buffer: the handle block, then the body.

#include <cstdint>

#include "recognition/penapi/Vorn.h"

namespace zoq::rec::vorn {

using HPENDATA = std::intptr_t;

// Results of the pen data functions.
inline constexpr int kPdOk = 1;
inline constexpr int kPdInvalid = -1;      // invalid handle or argument
inline constexpr int kPdUnreadable = -2;   // the body cannot be read
inline constexpr int kPdVersion = -3;      // header versions differ
inline constexpr int kPdStrokeRange = -5;  // stroke index out of range
inline constexpr int kPdPointRange = -6;   // point index out of range
inline constexpr int kPdNoMemory = -7;     // the body cannot grow
inline constexpr int kPdDeviceData = -19;  // device data missing or of another size

// Index arguments: the last stroke or point, or append.
inline constexpr std::uint32_t kPdLast = 65535;

// Flags word of the body header.
inline constexpr std::uint16_t kPdScaleMask = 0x00FF;
inline constexpr std::uint16_t kPdNoPenInfo = 0x0100;
inline constexpr std::uint16_t kPdDropPenUp = 0x0200;
inline constexpr std::uint16_t kPdNoDeviceData = 0x0400;
inline constexpr std::uint16_t kPdDropEmpty = 0x4000;
inline constexpr std::uint16_t kPdNewFlags = 0x6F02;

// Stroke state bits of a STROKEINFO.
inline constexpr std::uint32_t kPdPenDown = 0x01;
inline constexpr std::uint32_t kPdStateBits = 0x0F;
inline constexpr std::uint32_t kPdNewStroke = 0x10;

inline constexpr std::uint32_t kPdHandleBlockBytes = 24;
inline constexpr std::uint32_t kPdHeaderBytes = 26;
inline constexpr std::uint32_t kPdPenInfoBytes = 72;
inline constexpr std::uint32_t kPdStrokeBytes = 48;
inline constexpr std::uint32_t kPdBodyStep = 2048;
// No body, whether built or read from a buffer, grows past this.
inline constexpr std::uint32_t kPdMaxBodyBytes = 16u << 20;

// The caller's pen information: 35 fields, stored packed to 16 bits (field 6
// keeps 32; fields 4, 5, 7 and 8 are signed).
struct PENINFO {
    std::int32_t field[35];
};
inline constexpr int kPenInfoSamplingRate = 4;
inline constexpr int kPenInfoDeviceBytes = 8;  // device-data bytes per point

// The body header widened to 32-bit fields.
struct PENDATAHEADER {
    std::int32_t version;
    std::int32_t sizeUsed;  // 65535 when the body is larger
    std::int32_t strokes;
    std::int32_t points;
    std::int32_t longestStroke;
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    std::int32_t flags;
    std::int32_t inkWidth;
    std::int32_t inkColor;
};

struct PENTIP {
    std::uint32_t size;  // 20
    std::uint8_t reserved0;
    std::uint8_t width;
    std::uint8_t reserved1;
    std::uint8_t opacity;  // 255
    std::uint32_t color;
    std::uint32_t reserved2[2];
};
static_assert(sizeof(PENTIP) == 20);

}  // namespace zoq::rec::vorn

VORN_API zoq::rec::vorn::HPENDATA CreatePenDataEx(const zoq::rec::vorn::PENINFO* info,
                                                  std::uint32_t scale, std::uint16_t options,
                                                  std::uint32_t memoryFlags);
VORN_API int DestroyPenData(zoq::rec::vorn::HPENDATA data);
VORN_API zoq::rec::vorn::HPENDATA DuplicatePenData(zoq::rec::vorn::HPENDATA data,
                                                   std::uint32_t memoryFlags);
VORN_API zoq::rec::vorn::HPENDATA AddPointsPenData(zoq::rec::vorn::HPENDATA data,
                                                   const Lumora::vorn::POINT* points,
                                                   const void* deviceData,
                                                   const Lumora::vorn::STROKEINFO* info);
VORN_API int InsertPenDataStroke(zoq::rec::vorn::HPENDATA data, std::uint32_t stroke,
                                 const Lumora::vorn::POINT* points, const void* deviceData,
                                 const Lumora::vorn::STROKEINFO* info);
VORN_API int InsertPenDataPoints(zoq::rec::vorn::HPENDATA data, std::uint32_t stroke,
                                 std::uint32_t point, std::uint32_t count,
                                 const Lumora::vorn::POINT* points, const void* deviceData);
VORN_API int InsertPenData(zoq::rec::vorn::HPENDATA destination, zoq::rec::vorn::HPENDATA source,
                           std::uint32_t stroke);
VORN_API int RemovePenDataStrokes(zoq::rec::vorn::HPENDATA data, std::uint32_t first,
                                  std::uint32_t count);
VORN_API int ExtractPenDataPoints(zoq::rec::vorn::HPENDATA data, std::uint32_t stroke,
                                  std::uint32_t first, std::uint32_t count,
                                  Lumora::vorn::POINT* points, void* deviceData,
                                  std::uint32_t options);
VORN_API int GetPointsFromPenData(zoq::rec::vorn::HPENDATA data, std::uint32_t stroke,
                                  std::uint32_t first, std::uint32_t count,
                                  Lumora::vorn::POINT* points);
VORN_API int GetPenDataInfo(zoq::rec::vorn::HPENDATA data, zoq::rec::vorn::PENDATAHEADER* header,
                            zoq::rec::vorn::PENINFO* info, std::uint32_t reserved);
VORN_API int GetPenDataAttributes(zoq::rec::vorn::HPENDATA data, void* buffer,
                                  std::uint32_t option);
VORN_API int GetStrokeAttributes(zoq::rec::vorn::HPENDATA data, std::uint32_t stroke, void* buffer,
                                 std::uint32_t option);
VORN_API int SetStrokeAttributes(zoq::rec::vorn::HPENDATA data, std::uint32_t stroke,
                                 const void* buffer, std::uint32_t option);
VORN_API int OffsetPenData(zoq::rec::vorn::HPENDATA data, std::int32_t dx, std::int32_t dy);
// Without a state: writes all 24 + L bytes and returns that, or -1 when the
// buffer is shorter. With a state: returns the body bytes written this call.
VORN_API int PenDataToBuffer(zoq::rec::vorn::HPENDATA data, std::uint8_t* buffer,
                             std::uint32_t size, std::uint32_t* state);
VORN_API int PenDataFromBuffer(zoq::rec::vorn::HPENDATA* data, std::uint32_t memoryFlags,
                               const std::uint8_t* buffer, std::uint32_t size,
                               std::uint32_t* state);
