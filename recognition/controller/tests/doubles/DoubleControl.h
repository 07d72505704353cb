#pragma once

// What the controller tests tell the "search" and "cluster" doubles to do,
// and what the doubles saw. The test reaches a double's control record
// through its exported SearchDoubleControl / ClusterDoubleControl.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "recognition/runtime/ControllerRecords.h"

namespace zoq::rec::test {

// One arc of a segment lattice the search double hands back.
struct ArcSpec {
    uint32_t from = 0;
    uint32_t to = 1;
    std::string text;
    int32_t pathScore = 0;
    int32_t wordScore = 0;
    uint32_t kind = 0;
    std::vector<std::vector<SegFragment>> fragments;  // per character
};

struct SegmentSpec {
    uint32_t endNode = 1;
    std::vector<ArcSpec> arcs;
    // The recognizer's layout: the arc array holds only the first arc leaving
    // each node, and the arc count counts those.
    bool headsOnly = false;
    // The chain leaving node 0 loops back from its last arc to its first.
    bool loopAtStart = false;
    // Per arc, its word's later answers best first (text and path score);
    // an arc with some has their count and one as its kind.
    std::vector<std::vector<std::pair<std::string, int32_t>>> later;
};

struct SearchControl {
    int32_t initStatus = 0;
    std::vector<std::string>* events = nullptr;  // "search:init", "search:term" ...
    std::string boundName;                       // the component name in slot 0
    std::vector<SegmentSpec> segments;           // one per completion, in turn
    std::size_t nextSegment = 0;
    int completions = 0;
    int datums = 0;
    std::vector<int32_t> lineOffsets;
    std::vector<int32_t> lastCodes;
    std::map<uint32_t, int32_t> config;
    uint32_t failConfigCode = 0;             // answered with 406
    std::vector<RecSymbol> explicitSymbols;  // what CVSymbolGet reports
    std::vector<RecSymbol> symbolsSet;       // what CVSymbolSet received
    int32_t symbolSetStatus = 0;
    int32_t trainDataSetStatus = 0;
    std::vector<char> processEngineModes;  // per CVTrainProcess call
    int backups = 0;
    void* wordSet = nullptr;
    int wordSetCalls = 0;
    void* grammarSet = nullptr;
};

struct ClusterSegment {
    uint32_t first = 0;
    uint32_t last = 0;
    int32_t code = 12;
};

struct ClusterControl {
    bool failInit = false;
    std::vector<std::string>* events = nullptr;
    std::vector<int32_t> datumCodes;  // on-line mode: the verdict per stroke (default 2)
    std::vector<uint16_t> datumLines;
    std::size_t nextDatum = 0;
    std::vector<ClusterSegment> segments;  // batch mode
    uint16_t completeLine = 0;
    int trainDataSets = 0;
};

}  // namespace zoq::rec::test

extern "C" zoq::rec::test::SearchControl* SearchDoubleControl();
extern "C" zoq::rec::test::ClusterControl* ClusterDoubleControl();
