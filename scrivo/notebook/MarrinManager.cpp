/*
 * Gives the program handwriting recognition through named entries, each joining a recognizer
 * library to a user dictionary. Calls on the manager go to the entry under currentName_, which
 * starts its recognizer on first need and keeps it once it runs. A failed start is remembered with
 * a stamp of the installation, so further calls do not try again until that stamp changes. The
 * manager turns a RecognitionException into a neutral answer, while the pad recognizer lets it
 * through to its caller.
 */
#include "scrivo/notebook/MarrinManager.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "lumcore/base/Exception.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/recognition/Context.h"
#include "lumcore/recognition/VornRecognizer.h"
#include "platform/log/Log.h"
#include "platform/paths/Paths.h"
#include "platform/text/Utf8.h"

using Lumora::Context;
using Lumora::InkArray;
using Lumora::Scribble;
using Lumora::VornRecognizer;
using Lumora::Wordlist;

namespace {

constexpr zoq::platform::log::Category kMarrinLog{"zoq.scrivo.recognition"};

Context contextFor(const std::string& dictionaryPath) {
    Context context;
    context.setWordlist(Wordlist(dictionaryPath.c_str()));
    return context;
}

std::filesystem::path installedModel() {
    return zoq::platform::paths::shareDir() / "recognition/default";
}

// What a recognizer's start depends on in the installation, as a few file
// stamps: the folders the library and its components are found in, the model
// folder and its parameters. A model build or an install changes one of them.
std::string installationStamp() {
    const std::filesystem::path model = installedModel();
    std::string stamp;
    for (const std::filesystem::path& path :
         {zoq::platform::paths::libraryDir(), zoq::platform::paths::pluginDir(), model,
          model / "params"}) {
        // With an error_code a file system error does not throw. A missing path still adds its
        // name and type to the stamp, so creating it later changes the stamp and allows a new
        // start.
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(path, error);
        stamp += path.string() + '=' + std::to_string(static_cast<int>(status.type()));
        if (std::filesystem::exists(status)) {
            const auto written = std::filesystem::last_write_time(path, error);
            stamp += ':' + std::to_string(written.time_since_epoch().count());
        }
        if (std::filesystem::is_regular_file(status)) {
            stamp += ':' + std::to_string(std::filesystem::file_size(path, error));
        }
        stamp += ';';
    }
    return stamp;
}

}  // namespace

MarrinManager::MarrinEntry::QVPadMarrin::QVPadMarrin(VornRecognizer* recognizer,
                                                     std::string dictionaryPath)
    : recognizer_(recognizer), dictionaryPath_(std::move(dictionaryPath)) {}

std::string MarrinManager::MarrinEntry::QVPadMarrin::recognize(const InkArray<Scribble>& ink) {
    if (!recognizer_) {
        return {};
    }
    if (dictionaryPath_.empty()) {
        return recognizer_->recognize(ink);
    }
    Context context = contextFor(dictionaryPath_);
    return recognizer_->recognize(context, ink);
}

// addWords_ tests the member because the parameter may already be emptied by the move; this relies
// on libraryName_ being declared before addWords_. Without a library name the entry never takes
// words.
MarrinManager::MarrinEntry::MarrinEntry(std::string libraryName, std::string dictionaryPath,
                                        bool addWords)
    : libraryName_(std::move(libraryName)),
      dictionaryPath_(std::move(dictionaryPath)),
      addWords_(!libraryName_.empty() && addWords) {}

// Defined here because the unique_ptr needs the complete VornRecognizer, which the header only
// declares.
MarrinManager::MarrinEntry::~MarrinEntry() = default;

VornRecognizer* MarrinManager::MarrinEntry::getRecognizer() {
    if (recognizer_) {
        return recognizer_.get();
    }
    // Taken before the start, so that an installation changed during the attempt differs from the
    // remembered stamp and the next call tries again. Each call without a recognizer pays for
    // reading these file stamps, but not for another start.
    std::string stamp = installationStamp();
    if (failedWith_ == stamp) {
        return nullptr;
    }
    auto recognizer = std::make_unique<VornRecognizer>(libraryName_);
    if (!recognizer->isInitialized()) {
        // Said once for each state of the installation that fails.
        failedWith_ = std::move(stamp);
        sayWhyMissing();
        return nullptr;
    }
    // Kept from here on and never replaced, which the raw pointer inside padMarrin_ depends on.
    recognizer_ = std::move(recognizer);
    failedWith_.reset();
    return recognizer_.get();
}

void MarrinManager::MarrinEntry::sayWhyMissing() const {
    const std::filesystem::path model = installedModel();
    std::error_code error;
    if (std::filesystem::exists(model / "params", error)) {
        zoq::platform::log::warning(kMarrinLog,
                                    "handwriting recognition is not available: ", libraryName_,
                                    " could not be started with the model in ", model.string(),
                                    ". Rebuild the model with scripts/build-recognition-model.sh.");
        return;
    }
    zoq::platform::log::warning(kMarrinLog, "no handwriting recognition model is installed (",
                                model.string(),
                                " is missing): handwriting will not be recognised. Build it "
                                "with scripts/build-recognition-model.sh, which ./run.sh runs.");
}

MarrinManager::MarrinEntry::QVPadMarrin* MarrinManager::MarrinEntry::getPadMarrin() {
    // Nothing is cached while the recognizer is missing, so a later call can still succeed after a
    // model has been built.
    if (!padMarrin_ && getRecognizer()) {
        padMarrin_ = std::make_unique<QVPadMarrin>(recognizer_.get(), dictionaryPath_);
    }
    return padMarrin_.get();
}

MarrinManager& MarrinManager::instance() {
    static MarrinManager manager;
    return manager;
}

bool MarrinManager::addRecognizer(const std::string& libraryName, const std::string& dictionaryPath,
                                  bool addWords, bool makeCurrent) {
    if (entries_.contains(libraryName)) {
        return false;
    }
    entries_.emplace(libraryName,
                     Lumora::makeHandle<MarrinEntry>(libraryName, dictionaryPath, addWords));
    if (makeCurrent) {
        currentName_ = libraryName;
    }
    return true;
}

// Afterwards current() finds no entry, so queries take their path without a recognizer. Pointers
// from getPadMarrin() belong to the entries and must not be used any more; addRecognizer() can
// fill the manager again.
void MarrinManager::releaseRecognizers() {
    entries_.clear();
    currentName_.clear();
}

MarrinManager::MarrinEntry* MarrinManager::current() const {
    const auto found = entries_.find(currentName_);
    return found == entries_.end() ? nullptr : found->second.get();
}

// Counts characters, not bytes: cutting "äöü" (6 bytes) to 2 moves end from 0 to 2 to 4 and
// returns "äö". The size test is enough for short texts, since no character takes less than one
// byte.
std::string MarrinManager::cutAlternative(const std::string& text, std::size_t maximum) {
    if (text.size() <= maximum) {
        return text;
    }
    std::size_t end = 0;
    for (std::size_t characters = 0; characters < maximum && end < text.size(); ++characters) {
        const std::size_t length = zoq::platform::text::utf8SequenceLength(text, end);
        if (length == 0) {
            break;
        }
        end += length;
    }
    return text.substr(0, end);
}

std::int32_t MarrinManager::recognize(const InkArray<Scribble>& ink,
                                      std::vector<std::string>& alternatives, std::int32_t count) {
    MarrinEntry* entry = current();
    VornRecognizer* recognizer = entry ? entry->getRecognizer() : nullptr;
    // The test of count also guards the conversion to std::size_t below, where -1 would ask for an
    // enormous vector.
    if (!recognizer || count <= 0) {
        return 0;
    }
    std::vector<std::string> texts(static_cast<std::size_t>(count));
    std::int32_t found = 0;
    try {
        if (entry->getDictionaryPath().empty()) {
            found = recognizer->recognize(ink, texts.data(), count);
        } else {
            Context context = contextFor(entry->getDictionaryPath());
            found = recognizer->recognize(context, ink, texts.data(), count);
        }
    } catch (const Lumora::RecognitionException&) {
        found = 0;
    }
    // Bounds the loop to the slots of texts and the answer to what is appended: for a count of 5,
    // -1 becomes 0 and 7 becomes 5.
    found = std::clamp(found, 0, count);
    for (std::int32_t i = 0; i < found; ++i) {
        alternatives.push_back(cutAlternative(texts[static_cast<std::size_t>(i)]));
    }
    return found;
}

MarrinManager::MarrinEntry::QVPadMarrin* MarrinManager::getPadMarrin() {
    MarrinEntry* entry = current();
    return entry ? entry->getPadMarrin() : nullptr;
}

bool MarrinManager::getAddWordsToDictionary() const {
    const MarrinEntry* entry = current();
    return entry && entry->getAddWords();
}

bool MarrinManager::isWordInDictionary(const std::string& word) {
    MarrinEntry* entry = current();
    VornRecognizer* recognizer = entry ? entry->getRecognizer() : nullptr;
    // An entry with addWords_ off also counts every word as known, so only an entry that takes
    // words can answer false.
    if (!recognizer || !entry->getAddWords()) {
        return true;
    }
    try {
        return recognizer->wordlistContains(Wordlist(entry->getDictionaryPath().c_str()), word);
    } catch (const Lumora::RecognitionException&) {
        return true;
    }
}

bool MarrinManager::addWordsToDictionary(const std::vector<std::string>& words) {
    MarrinEntry* entry = current();
    VornRecognizer* recognizer = entry ? entry->getRecognizer() : nullptr;
    if (!recognizer || !entry->getAddWords()) {
        return false;
    }
    try {
        // True says only that the recognizer did not throw, not that each word was new.
        recognizer->addToWordlist(Wordlist(entry->getDictionaryPath().c_str()), words);
        return true;
    } catch (const Lumora::RecognitionException&) {
        return false;
    }
}
