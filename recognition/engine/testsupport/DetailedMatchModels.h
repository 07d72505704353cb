#pragma once

// Builders of "fen" and "basf" images and of a word slot's frame scores for
// tests and benchmarks of the detailed match.

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "recognition/engine/dmatch/DetailedMatch.h"

namespace zoq::test {

struct TestFenone {
    std::vector<uint16_t> prototypes;
    std::vector<int32_t> weights;
    int32_t transitions[3];
};

inline void putLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

inline std::vector<uint8_t> fenoneImage(const std::vector<TestFenone>& fenones) {
    std::vector<uint8_t> out;
    putLe(out, fenones.size(), 2);
    for (const auto& f : fenones) {
        out.insert(out.end(), 18, 0);
        putLe(out, f.prototypes.size(), 2);
        for (const uint16_t p : f.prototypes) {
            putLe(out, p, 2);
        }
        for (const int32_t w : f.weights) {
            putLe(out, static_cast<uint32_t>(w), 4);
        }
    }
    for (const auto& f : fenones) {
        for (const int32_t t : f.transitions) {
            putLe(out, static_cast<uint32_t>(t), 4);
        }
    }
    return out;
}

inline std::vector<uint8_t> baseformImage(const std::vector<std::vector<uint16_t>>& forms) {
    std::vector<uint8_t> out;
    putLe(out, forms.size(), 2);
    for (const auto& form : forms) {
        out.insert(out.end(), 4, 0);
        putLe(out, form.size(), 2);
        out.insert(out.end(), 14, 0);
    }
    for (const auto& form : forms) {
        for (const uint16_t f : form) {
            putLe(out, f, 2);
        }
    }
    return out;
}

inline ModelBlock block(std::vector<uint8_t>& bytes) {
    return ModelBlock{bytes.data(), static_cast<uint32_t>(bytes.size())};
}

// One stroke of `frames` window centres; every frame has the same candidates
// and per-prototype scores in each codebook.
class DMFrames {
public:
    DMFrames(uint16_t frames, uint16_t codebooks, std::vector<uint16_t> candidates,
             std::vector<int32_t> scores)
        : candidates_(std::move(candidates)), scores_(std::move(scores)) {
        winCen_ = frames;
        lists_.assign(frames, candidates_.data());
        counts_.assign(frames, static_cast<uint16_t>(candidates_.size()));
        probs_.assign(frames, MixedFrameProb{0, static_cast<uint16_t>(scores_.size()),
                                             scores_.data(), 0, 0, 0, 0});
        for (uint16_t k = 0; k < codebooks; ++k) {
            strokeScores_[0][k] =
                StrokeScores{probs_.data(), counts_.data(), lists_.data(), nullptr};
        }
        slot_.strokeInfo.newestStroke = 0;
        slot_.winCenCounts = &winCen_;
        slot_.scores = strokeScores_;
        for (uint16_t i = 0; i < frames; ++i) {
            frameList_.push_back(DMFrame{0, i});
        }
        data_ = DMFrameData{frames, frameList_.data(), &slot_};
    }
    DMFrames(const DMFrames&) = delete;
    DMFrames& operator=(const DMFrames&) = delete;
    const DMFrameData* data() const { return &data_; }
    std::vector<int32_t>& scores() { return scores_; }

private:
    std::vector<uint16_t> candidates_;
    std::vector<int32_t> scores_;
    uint16_t winCen_ = 0;
    std::vector<uint16_t*> lists_;
    std::vector<uint16_t> counts_;
    std::vector<MixedFrameProb> probs_;
    StrokeScores strokeScores_[1][MAX_CODEBOOKS]{};
    WordSlot slot_{};
    std::vector<DMFrame> frameList_;
    DMFrameData data_{};
};

}  // namespace zoq::test
