#pragma once

// What a test tells the recording controller and what it saw. The test
// reaches the record through the module's RecordingControllerControl export.

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/runtime/ControllerRecords.h"

namespace zoq::rec::vorn::test {

struct RecordedStroke {
    uint32_t number;
    int32_t resolution;
    int32_t secondParam;
    std::vector<int32_t> points;
};

struct RecordingControl {
    std::vector<std::string> calls;  // "REWordCreate", "REWordAdd:5" ...
    std::vector<RecordedStroke> strokes;
    uint32_t pointCapacity = 0;           // points the last stroke's buffer held
    const int32_t* lastPoints = nullptr;  // the last stroke's buffer
    uint32_t alphabet = 0;
    std::vector<RecSymbol> symbols;
    int32_t symStatus = 0;
    int completionsLeft = 0;  // REDataComplete answers 2 this many more times
    uint32_t coercion = 0;
    void* wordSet = nullptr;
    int32_t globalList = 1;  // REWordGlobalGet hands out a list
    int listsAlive = 0;
    std::string lastWords;  // the data of the last kind-2 REWordAdd, zeros included
    // Training.
    std::vector<uint32_t> trainSymbols;  // what RETrainDataSet received
    int32_t trainStatus = 0;             // RETrainDataSet's answer
    uint32_t processStep = 50;           // percent each RETrainProcess adds
    int32_t processStatus = 0;
    uint32_t abilityWords[8] = {};  // what RETrainAbilityGet reports
};

}  // namespace zoq::rec::vorn::test

extern "C" zoq::rec::vorn::test::RecordingControl* RecordingControllerControl();
