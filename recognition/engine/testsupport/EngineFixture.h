#pragma once

// An open's settings and an instance with one word slot, as the component's
// open and new steps leave them, for tests of the frame stages.

#include <cstdint>
#include <deque>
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
        MemCreateHeapIdDir(&instance_.heapIdDir);
        slot_.expectedStrokes = 100;
    }
    ~EngineFixture() { MemDestroyHeapIdDir(&instance_.heapIdDir); }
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

    // Adds a stroke as preprocessing leaves it: `points` (x, y pairs) are its
    // frames and `centres` its window centres. It becomes the newest stroke.
    void addStroke(std::vector<int32_t> points, std::vector<int16_t> centres, int32_t time = 0,
                   std::vector<int16_t> types = {}, std::vector<int32_t> stamps = {}) {
        const auto& p = points_.emplace_back(std::move(points));
        const auto& c = centres_.emplace_back(std::move(centres));
        const auto& t = types_.emplace_back(std::move(types));
        const auto& s = stamps_.emplace_back(std::move(stamps));
        StrokeRecord stroke{};
        stroke.pointCount = static_cast<uint16_t>(p.size() / 2);
        stroke.points = const_cast<int32_t*>(p.data());
        stroke.pointTimeStamp = s.empty() ? nullptr : const_cast<int32_t*>(s.data());
        stroke.timeStamp = time;
        strokes_.push_back(stroke);
        CutFrames cut{};
        cut.count = static_cast<uint16_t>(c.size());
        cut.pCut = const_cast<int16_t*>(c.data());
        cut.pwWinCenType = t.empty() ? nullptr : const_cast<int16_t*>(t.data());
        cuts_.push_back(cut);
        slot_.strokeInfo.strokes = strokes_.data();
        slot_.equiStroke = strokes_.data();
        slot_.cutFrames = cuts_.data();
        slot_.preProcCapacity = static_cast<int32_t>(strokes_.size());
        slot_.strokeInfo.strokeCount = static_cast<int32_t>(strokes_.size());
        slot_.strokeInfo.newestStroke = slot_.strokeInfo.strokeCount - 1;
    }

private:
    std::deque<std::vector<int32_t>> points_;
    std::deque<std::vector<int16_t>> centres_;
    std::deque<std::vector<int16_t>> types_;
    std::deque<std::vector<int32_t>> stamps_;
    std::vector<StrokeRecord> strokes_;
    std::vector<CutFrames> cuts_;
    char folder_[2] = ".";
    char label_[200] = {};
    CVOpenStruct settings_{};
    WordSlot slot_{};
    void* slotItems_[1] = {};
    NewInfo instance_{};
};

}  // namespace zoq::test
