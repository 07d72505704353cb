#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lumcore/base/Bytes.h"

namespace Lumora {

class BoundingBox;
class Point;

// Single values to and from Bytes in the ink streams' encoding (big-endian,
// except shorts). Each demarshall reads at `offset` and advances it past the
// bytes it consumed, so one offset variable walks consecutive values.
class MarshDemarshUtil {
public:
    MarshDemarshUtil() = delete;

    static Bytes marshallString(const std::string& value);
    static Bytes marshallFloat(float value);
    // x then y.
    static Bytes marshallPoint(const Point& value);
    // lx, ly, ux, uy.
    static Bytes marshallBoundingBox(const BoundingBox& value);
    static Bytes marshallInteger(std::int32_t value);
    static Bytes marshallLong(std::int64_t value);
    // Low byte first, unlike every other value here.
    static Bytes marshallShort(std::int16_t value);
    static Bytes marshallIntArray(const std::int32_t* values, std::uint32_t count);
    // Seconds as an 8-byte millisecond count.
    static Bytes marshallDate(std::int64_t seconds);

    static std::string demarshallString(const Bytes& bytes, std::uint32_t& offset);
    static float demarshallFloat(const Bytes& bytes, std::uint32_t& offset);
    static Point demarshallPoint(const Bytes& bytes, std::uint32_t& offset);
    // Throws InkException when the stored corners do not make a valid box.
    static BoundingBox demarshallBoundingBox(const Bytes& bytes, std::uint32_t& offset);
    static std::int32_t demarshallInteger(const Bytes& bytes, std::uint32_t& offset);
    static std::int64_t demarshallLong(const Bytes& bytes, std::uint32_t& offset);
    static std::int16_t demarshallShort(const Bytes& bytes, std::uint32_t& offset);
    static std::int64_t demarshallDate(const Bytes& bytes, std::uint32_t& offset);
    // Null for a count of 0. The count comes from the data, so a count the
    // remaining bytes cannot hold throws IOException "end of file" before
    // anything is allocated.
    static std::unique_ptr<std::int32_t[]> demarshallIntArray(const Bytes& bytes,
                                                              std::uint32_t& offset,
                                                              std::uint32_t& count);
};

}  // namespace Lumora
