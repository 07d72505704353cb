// Feeds arbitrary bytes to the ink input stream and the demarshalling helpers.
// The first byte picks the reads; whatever the data, each read must either
// give a value or throw the library's IOException.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/MarshDemarshUtil.h"

namespace {

using namespace Lumora;

// Runs 64 reads, the first picked by plan and the rest in rotation: plan 5 starts at
// readDeviceTime() and goes on with read(), skipBytes() and so on. Sixty-four steps give each of
// the eleven kinds at least five turns, unless an exception ends the run first.
void readAll(InkInputStream& in, std::uint8_t plan) {
    if (plan & 0x80) {
        in.useLittleEndian();
    }
    for (int step = 0; step < 64; ++step) {
        switch ((plan + step) % 11) {
            case 0:
                in.readInt();
                break;
            case 1:
                in.readShort();
                break;
            case 2:
                in.readUTF();
                break;
            case 3:
                in.readFloat();
                break;
            case 4:
                in.readSDKTime();
                break;
            case 5:
                in.readDeviceTime(step % 2 == 0);
                break;
            case 6:
                // The length comes from the data itself, so it can be close to 4 GiB while only a
                // few bytes are left.
                in.read(in.readUnsignedInt());
                break;
            case 7:
                in.skipBytes(in.readUnsignedByte());
                break;
            case 8:
                // Halving the position goes back over bytes already read. A position of -1 halves
                // to 0, so it never becomes a huge unsigned offset.
                in.seek(static_cast<std::uint32_t>(in.tell() / 2));
                break;
            case 9:
                in.readDouble();
                break;
            default:
                in.readByte();
                break;
        }
    }
}

// One offset is passed to all the helpers in turn. An offset equal to the length still gets a
// call, so that reading at the very end is tried too.
void demarshallAll(const Bytes& bytes, std::uint8_t plan) {
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
    for (int step = 0; step < 32 && offset <= bytes.length(); ++step) {
        switch ((plan + step) % 5) {
            case 0:
                MarshDemarshUtil::demarshallString(bytes, offset);
                break;
            case 1:
                MarshDemarshUtil::demarshallIntArray(bytes, offset, count);
                break;
            case 2:
                MarshDemarshUtil::demarshallDate(bytes, offset);
                break;
            case 3:
                MarshDemarshUtil::demarshallShort(bytes, offset);
                break;
            default:
                MarshDemarshUtil::demarshallLong(bytes, offset);
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t plan = data[0];
    // The empty input has returned above, so size - 1 cannot wrap round.
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto length = static_cast<std::uint32_t>(rest.size());
    // Each source has its own try block, so an IOException from one does not keep the next from
    // running. Other exceptions leave the function and stop the fuzzer.
    try {
        InkInputStream in(rest.data(), length, 0);
        readAll(in, plan);
    } catch (const IOException&) {
    }
    try {
        std::istringstream source(rest);
        // The prefix is 0 to 4 bytes long. Plan 9 gives 4: with ten bytes of data, the source
        // moves to offset 4, as if a caller had read the first four. With three bytes, all three
        // become the prefix and the source stays at its start.
        const std::uint32_t prefix = plan % 5;
        InkInputStream in(source, rest.data(), prefix < length ? prefix : length);
        if (prefix < length) {
            source.seekg(prefix);
        }
        readAll(in, plan);
    } catch (const IOException&) {
    }
    try {
        demarshallAll(Bytes(rest.data(), length), plan);
    } catch (const IOException&) {
    }
    return 0;
}
