#pragma once

// An open's settings and an instance with one word slot, as the component's
// open and new steps leave them, for tests of the frame stages.

#include <cstdint>
#include <vector>

#include "recognition/engine/EngineRecords.h"

namespace zoq::test {

class EngineFixture {
public:
    EngineFixture() {
        settings_.strokeInput = 1;
        settings_.strokeInputCopy = 1;
        settings_.engineMode = 'e';
        settings_.marrinMode = 'd';
        settings_.halfWin = 20;
        settings_.scaleX = 100;
        settings_.scaleY = 100;
        settings_.systemFolder = folder_;
        settings_.userFolder = folder_ + sizeof folder_ - 1;  // empty
        slotItems_[0] = &slot_;
        instance_.wordSlots = MemDirectory{1, 1, nullptr, slotItems_};
        instance_.settings = &settings_;
        instance_.labelCapacity = sizeof label_;
        instance_.label = label_;
    }
    EngineFixture(const EngineFixture&) = delete;
    EngineFixture& operator=(const EngineFixture&) = delete;

    CVOpenStruct& settings() { return settings_; }
    NewInfo& instance() { return instance_; }
    WordSlot& slot() { return slot_; }

    // Model files are read from `folder` (kept by the caller).
    void setModelFolder(const char* folder) { settings_.systemFolder = const_cast<char*>(folder); }

    // Codebooks of the given feature codes, with the given projected dimensions.
    void setCodebooks(const std::vector<uint16_t>& codes, const std::vector<uint16_t>& dims = {}) {
        settings_.cbActiveNum = static_cast<uint16_t>(codes.size());
        for (size_t i = 0; i < codes.size(); ++i) {
            settings_.cbActive[i] = codes[i];
            settings_.cbDim[i] = i < dims.size() ? dims[i] : 0;
        }
    }

private:
    char folder_[2] = ".";
    char label_[200] = {};
    CVOpenStruct settings_{};
    WordSlot slot_{};
    void* slotItems_[1] = {};
    NewInfo instance_{};
};

}  // namespace zoq::test
