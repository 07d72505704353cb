/*
 * Turns single values into Bytes and back by running the ink streams over memory. Each marshalling
 * method hands a lambda to marshall(), which runs it on a temporary BytesStream and returns what
 * was collected; each reading method does the same through demarshall(), which opens an input
 * stream at the caller's offset. The offset moves only after the lambda has returned, so it stays
 * put when a read throws. The bytes carry no type or field names, so the two lambdas for a type
 * must handle the same fields in the same order.
 */
#include "lumcore/io/MarshDemarshUtil.h"

#include <utility>

#include "lumcore/base/Exception.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Point.h"

namespace Lumora {
namespace {

// Each call makes a new InkOutputStream, which starts big-endian, so a lambda that wants the low
// byte first must call one of the Little writers.
template <class Write>
Bytes marshall(Write&& write) {
    BytesStream bytes;
    InkOutputStream out(bytes);
    std::forward<Write>(write)(out);
    return bytes.getBytes();
}

// Reads one value over the bytes from `offset` and moves the offset past what
// was consumed.
template <class Read>
auto demarshall(const Bytes& bytes, std::uint32_t& offset, Read&& read) {
    // Works on the memory of `bytes` without copying it. An offset beyond the length is clamped
    // and gives an empty stream.
    InkInputStream in(bytes.data(), bytes.length(), offset);
    auto value = std::forward<Read>(read)(in);
    // tell() counts from where the stream was opened, so it equals the bytes consumed: a float
    // read at offset 8 moves the offset to 12. A bulk read cut short adds only the bytes that were
    // there.
    offset += static_cast<std::uint32_t>(in.tell());
    return value;
}

}  // namespace

// The text "ab" becomes 00 02 61 62: two bytes of length, then the encoded text.
Bytes MarshDemarshUtil::marshallString(const std::string& value) {
    return marshall([&](InkOutputStream& out) { out.writeUTF(value); });
}

Bytes MarshDemarshUtil::marshallFloat(float value) {
    return marshall([&](InkOutputStream& out) { out.writeFloat(value); });
}

Bytes MarshDemarshUtil::marshallPoint(const Point& value) {
    return marshall([&](InkOutputStream& out) {
        out.writeFloat(value.x());
        out.writeFloat(value.y());
    });
}

Bytes MarshDemarshUtil::marshallBoundingBox(const BoundingBox& value) {
    return marshall([&](InkOutputStream& out) {
        out.writeFloat(value.lx());
        out.writeFloat(value.ly());
        out.writeFloat(value.ux());
        out.writeFloat(value.uy());
    });
}

Bytes MarshDemarshUtil::marshallInteger(std::int32_t value) {
    return marshall([&](InkOutputStream& out) { out.writeInt(value); });
}

Bytes MarshDemarshUtil::marshallLong(std::int64_t value) {
    return marshall([&](InkOutputStream& out) {
        // Writing the high half first makes the two big-endian ints one 8-byte big-endian value,
        // the order demarshallLong() expects. The value 4294967298, or 2^32 + 2, becomes 00 00 00
        // 01 00 00 00 02.
        out.writeInt(static_cast<std::int32_t>(static_cast<std::uint64_t>(value) >> 32));
        out.writeInt(static_cast<std::int32_t>(static_cast<std::uint64_t>(value)));
    });
}

Bytes MarshDemarshUtil::marshallShort(std::int16_t value) {
    // 258, which is 0x0102, is stored as 02 01, so it has to be read back with readLittleShort().
    return marshall([&](InkOutputStream& out) { out.writeLittleShort(value); });
}

// The result takes 4 + 4 * count bytes. `values` is not touched when count is 0, so it may be null
// then.
Bytes MarshDemarshUtil::marshallIntArray(const std::int32_t* values, std::uint32_t count) {
    return marshall([&](InkOutputStream& out) {
        out.writeInt(static_cast<std::int32_t>(count));
        for (std::uint32_t i = 0; i < count; ++i) {
            out.writeInt(values[i]);
        }
    });
}

Bytes MarshDemarshUtil::marshallDate(std::int64_t seconds) {
    return marshall([&](InkOutputStream& out) { out.writeSDKTime(seconds); });
}

std::string MarshDemarshUtil::demarshallString(const Bytes& bytes, std::uint32_t& offset) {
    return demarshall(bytes, offset, [](InkInputStream& in) { return in.readUTF(); });
}

float MarshDemarshUtil::demarshallFloat(const Bytes& bytes, std::uint32_t& offset) {
    return demarshall(bytes, offset, [](InkInputStream& in) { return in.readFloat(); });
}

Point MarshDemarshUtil::demarshallPoint(const Bytes& bytes, std::uint32_t& offset) {
    return demarshall(bytes, offset, [](InkInputStream& in) {
        // The reads go into locals because C++ does not fix the order in which function arguments
        // are evaluated; placed inside Point(...), they could swap x and y. The box below does the
        // same with its four corners.
        const float x = in.readFloat();
        const float y = in.readFloat();
        return Point(x, y);
    });
}

BoundingBox MarshDemarshUtil::demarshallBoundingBox(const Bytes& bytes, std::uint32_t& offset) {
    return demarshall(bytes, offset, [](InkInputStream& in) {
        const float lx = in.readFloat();
        const float ly = in.readFloat();
        const float ux = in.readFloat();
        const float uy = in.readFloat();
        return BoundingBox(lx, ly, ux, uy);
    });
}

std::int32_t MarshDemarshUtil::demarshallInteger(const Bytes& bytes, std::uint32_t& offset) {
    return demarshall(bytes, offset, [](InkInputStream& in) { return in.readInt(); });
}

std::int64_t MarshDemarshUtil::demarshallLong(const Bytes& bytes, std::uint32_t& offset) {
    return demarshall(bytes, offset, [](InkInputStream& in) {
        char data[8] = {};
        // A bulk read, so missing bytes count as 0 instead of throwing as demarshallInteger()
        // does. With only 00 00 00 01 left, the value is 2^32 and the offset moves by 4.
        in.read(data, sizeof data);
        std::uint64_t value = 0;
        for (const char c : data) {
            value = (value << 8) | static_cast<unsigned char>(c);
        }
        return static_cast<std::int64_t>(value);
    });
}

std::int16_t MarshDemarshUtil::demarshallShort(const Bytes& bytes, std::uint32_t& offset) {
    return demarshall(bytes, offset, [](InkInputStream& in) { return in.readLittleShort(); });
}

std::int64_t MarshDemarshUtil::demarshallDate(const Bytes& bytes, std::uint32_t& offset) {
    return demarshall(bytes, offset, [](InkInputStream& in) { return in.readSDKTime(); });
}

std::unique_ptr<std::int32_t[]> MarshDemarshUtil::demarshallIntArray(const Bytes& bytes,
                                                                     std::uint32_t& offset,
                                                                     std::uint32_t& count) {
    return demarshall(bytes, offset, [&](InkInputStream& in) {
        // Cleared first and set again only after the last element is read, so the caller sees 0 if
        // anything throws.
        count = 0;
        const std::uint32_t stored = in.readUnsignedInt();
        // Multiplied in 64 bits because a stored count of 0x40000000 times 4 would wrap to 0 in 32
        // bits and pass the test. available() is exact here, as the stream reads from memory.
        if (std::uint64_t{stored} * 4 > in.available()) {
            throw IOException("end of file");
        }
        if (stored == 0) {
            // The type is spelled out because both returns of the lambda must deduce the same one,
            // which a bare nullptr would not. The four count bytes are still consumed.
            return std::unique_ptr<std::int32_t[]>();
        }
        auto values = std::make_unique<std::int32_t[]>(stored);
        for (std::uint32_t i = 0; i < stored; ++i) {
            values[i] = in.readInt();
        }
        count = stored;
        return values;
    });
}

}  // namespace Lumora
