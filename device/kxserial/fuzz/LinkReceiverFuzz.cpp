// Plays arbitrary bytes from the notepad into the link receiver: every
// delivery must fit its buffer, and nothing may crash or run away.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device/kxserial/LinkReceiver.h"
#include "device/kxserial/ReceiveBuffers.h"

namespace {

struct Buffers final : kxserial::ReceiveBufferSource {
    std::array<std::array<std::uint8_t, kxserial::kReceiveDataSize>, 8> data{};
    std::vector<std::uint32_t> freeIds{0, 1, 2, 3, 4, 5, 6, 7};

    bool takeBuffer(std::uint32_t& id, std::uint8_t*& area) override {
        if (freeIds.empty()) {
            return false;
        }
        id = freeIds.back();
        freeIds.pop_back();
        area = data[id].data();
        return true;
    }
    void deliverBuffer(std::uint32_t id, std::uint32_t length, bool) override {
        if (id >= 8 || length > kxserial::kReceiveDataSize) {
            std::abort();
        }
        // Every third delivery is kept by a slow client for a while.
        if (++delivered % 3 != 0 || freeIds.empty()) {
            freeIds.push_back(id);
        }
    }
    unsigned delivered = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Buffers buffers;
    kxserial::LinkReceiver receiver(buffers);
    std::int64_t now = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // A run of 0xFF also stands for a long silence on the line.
        now += data[i] == 0xFF ? 11000 : 1;
        receiver.ReceiveByte(data[i], now);
    }
    return 0;
}
