/*
 * Gives the receiver tests a buffer source they can look into. takeBuffer() lends the buffer that
 * has been free longest, and deliverBuffer() records the filled part and can free the buffer at
 * once.
 */
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "device/kxserial/LinkReceiver.h"
#include "device/kxserial/ReceiveBuffers.h"

// Eight in-memory receive buffers that record what the receiver delivers.
struct TestBuffers : kxserial::ReceiveBufferSource {
    struct Delivery {
        std::uint32_t id;
        std::vector<std::uint8_t> bytes;
        bool raw;
    };

    std::array<std::array<std::uint8_t, kxserial::kReceiveDataSize>, 8> data{};
    std::vector<std::uint32_t> freeIds{0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<Delivery> delivered;
    // When false, a delivered buffer stays taken until a test puts its id back into freeIds.
    bool autoRelease = true;

    bool takeBuffer(std::uint32_t& id, std::uint8_t*& area) override {
        if (freeIds.empty()) {
            return false;
        }
        id = freeIds.front();
        freeIds.erase(freeIds.begin());
        area = data[id].data();
        return true;
    }
    void deliverBuffer(std::uint32_t id, std::uint32_t length, bool raw) override {
        // The bytes are copied before the id is freed, since a later frame may overwrite the area.
        delivered.push_back({id, {data[id].begin(), data[id].begin() + length}, raw});
        if (autoRelease) {
            freeIds.push_back(id);
        }
    }
};
