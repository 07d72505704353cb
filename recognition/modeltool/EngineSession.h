#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "recognition/engine/EngineRecords.h"
#include "recognition/modeltool/InkGenerator.h"
#include "recognition/runtime/ControllerRecords.h"

namespace zoq::modeltool {

// The projected frames of one word as the recognizer's own stages compute
// them: one entry per window centre, in stroke and window-centre order.
struct WordFrames {
    std::vector<uint32_t> charIndex;  // the text's character that drew the frame
    // Per codebook, the projected values of every frame, frame-major.
    std::vector<std::vector<int32_t>> values;
    std::vector<uint16_t> dims;  // per codebook
    std::size_t frameCount() const { return charIndex.size(); }
};

// One ranked answer of the recognizer.
struct Answer {
    std::string text;
    int32_t score = 0;
    int32_t confidence = 0;  // 0 to 1499, as the recognizer reports it
};

// An open of the recognizer on one model folder with one instance. Ink goes
// in as the pen interface hands it on: y flipped and brought to the
// controller's resolution, one stroke datum per stroke.
class EngineSession {
public:
    // `searchAttributes` are "Key=value" items of the search component's
    // open, `instanceAttributes` those of its instance (WordGram,
    // UseCharNgram, ...).
    EngineSession(const std::filesystem::path& modelFolder,
                  std::vector<std::string> searchAttributes = {},
                  std::vector<std::string> instanceAttributes = {});
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // 0 when the open and the instance were made, else the failing status.
    int32_t status() const { return status_; }

    // Normalises, preprocesses, splices and projects the word's strokes
    // through the engine's stages and hands back the projected frames.
    // False when a stage fails.
    bool frames(const Ink& ink, WordFrames* out);

    // Recognises the word against `dictionary` (not owned; null: the
    // instance's word set stays as it is). The answers best first: the
    // ranked answers for the whole ink when the recognizer has some, else
    // its best chain of words, joined by blanks.
    bool recognise(const Ink& ink, WDDictionary* dictionary, std::vector<Answer>* out);

    // Whether the recognizer takes all ink as one word.
    bool setOneWord(bool on);

    // Forgets the words recognised so far, so that the next ink starts a
    // text of its own (as a label does) rather than following them.
    void startText();

    NewInfo* instance() { return instance_; }

private:
    bool addStrokes(const Ink& ink);

    int32_t status_ = -1;
    std::string folders_;
    std::vector<std::string> attributes_;
    std::vector<std::string> instanceAttributes_;
    CVOpenStruct* open_ = nullptr;
    NewInfo* instance_ = nullptr;
    SegAnswerStore store_{};
    WDWordSet wordSet_{};
};

// A stroke's points as the pen interface hands them to the controller and
// the controller to the engine: y measured upwards from the tablet's far
// edge, then converted from thousandths of an inch to the engine's 254 units
// per inch with the controller's rounding.
std::vector<int32_t> engineStrokePoints(const InkStroke& stroke);

}  // namespace zoq::modeltool
