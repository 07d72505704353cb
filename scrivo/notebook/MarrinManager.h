#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/pad/ScrivelloPadAttributeHandler.h"

namespace Lumora {
class Scribble;
class VornRecognizer;
}  // namespace Lumora

// The program's one way to handwriting recognition: one entry per recognizer
// library with its user dictionary, one of them current. Everything answers
// harmlessly while recognition is unavailable: no alternatives, words count as
// known, nothing is added.
class MarrinManager {
public:
    class MarrinEntry : public Lumora::TakesHandle {
    public:
        // Turns label ink into label text while a pad is read.
        class QVPadMarrin : public Lumora::ScrivelloPadAttributeHandler::Recognizer {
        public:
            QVPadMarrin(Lumora::VornRecognizer* recognizer, std::string dictionaryPath);
            // Errors of the recognizer reach the caller.
            std::string recognize(const Lumora::InkArray<Lumora::Scribble>& ink) override;

        private:
            Lumora::VornRecognizer* recognizer_;
            std::string dictionaryPath_;
        };

        MarrinEntry(std::string libraryName, std::string dictionaryPath, bool addWords);
        ~MarrinEntry() override;

        // Null while the library cannot be initialised. A failed start is
        // tried again only once the installation changed (the model or the
        // library folders), never at every pad read: a start costs a library
        // load and the recognizer's whole configuration.
        Lumora::VornRecognizer* getRecognizer();
        // Null without a recognizer.
        QVPadMarrin* getPadMarrin();
        std::string getDictionaryPath() const { return dictionaryPath_; }
        const std::string& getLibraryName() const { return libraryName_; }
        bool getAddWords() const { return addWords_; }

    private:
        // Once a start failed: why there is no recognizer, and how to get one.
        void sayWhyMissing() const;

        std::string libraryName_;
        std::string dictionaryPath_;
        bool addWords_;
        // What the last failed start saw of the installation; empty before
        // the first start.
        std::optional<std::string> failedWith_;
        std::unique_ptr<Lumora::VornRecognizer> recognizer_;
        // Points into recognizer_, so it is declared after it and goes first.
        std::unique_ptr<QVPadMarrin> padMarrin_;
    };

    static constexpr std::size_t kMaximumAlternativeLength = 100;

    // The process's manager, made on first use.
    static MarrinManager& instance();

    MarrinManager() = default;
    MarrinManager(const MarrinManager&) = delete;
    MarrinManager& operator=(const MarrinManager&) = delete;

    // False, changing nothing, when the library name is registered already.
    bool addRecognizer(const std::string& libraryName, const std::string& dictionaryPath,
                       bool addWords, bool makeCurrent);
    // Appends up to `count` alternatives, each cut to 100 characters; answers
    // how many it appended.
    std::int32_t recognize(const Lumora::InkArray<Lumora::Scribble>& ink,
                           std::vector<std::string>& alternatives, std::int32_t count);
    MarrinEntry::QVPadMarrin* getPadMarrin();
    bool getAddWordsToDictionary() const;
    bool isWordInDictionary(const std::string& word);
    bool addWordsToDictionary(const std::vector<std::string>& words);
    // Uninstalls every recognizer and forgets the entries: the program's
    // orderly end, while the recognizer libraries still stand. Recognition
    // answers harmlessly afterwards.
    void releaseRecognizers();

    // At most `maximum` characters of a UTF-8 text; a text of at most
    // `maximum` bytes stays whole, a cut stops early at a broken sequence.
    static std::string cutAlternative(const std::string& text,
                                      std::size_t maximum = kMaximumAlternativeLength);

private:
    MarrinEntry* current() const;

    std::map<std::string, Lumora::Handle<MarrinEntry>> entries_;
    std::string currentName_;
};
