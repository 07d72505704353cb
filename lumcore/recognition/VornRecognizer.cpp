#include "lumcore/recognition/VornRecognizer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "lumcore/base/Exception.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/recognition/Context.h"
#include "lumcore/recognition/VornInterface.h"
#include "platform/plugin/SharedLibrary.h"
#include "platform/text/Utf8.h"

namespace Lumora {

namespace {

using namespace vorn;

constexpr double thousandthsOfInchPerCm = 393.7007874015748;
constexpr std::uint32_t noTimeLimit = 0xFFFFFFFF;
constexpr std::uint32_t wordlistType = 2;
// How much more confident (on the library's scale of 0 to 1499, the mean
// over a reading's words) a reading of several words must be than the same
// ink read as one word to stand: a real phrase's words are each read with
// confidence, the pieces of a divided word seldom all are.
constexpr int oneWordMargin = 100;

std::int32_t toInterface(float cm) {
    return static_cast<std::int32_t>(std::trunc(cm * thousandthsOfInchPerCm + 0.5));
}

}  // namespace

// The loaded library, its entry points and the installed recognizer.
class VornRecognizerValue : public TakesHandle {
public:
    explicit VornRecognizerValue(const std::string& name) {
        try {
            library_ = zoq::platform::SharedLibrary::load(name);
        } catch (const zoq::platform::PluginError&) {
            return;  // stays uninitialised; nothing is retried
        }
        for (int i = 0; i < entryCount; ++i) {
            entries_[i] = library_.findSymbol(entryNames[i]);
        }
        if (!callable()) {
            return;
        }
        recognizer = fn<InstallRecognizer>("InstallRecognizer")(nullptr);
    }

    ~VornRecognizerValue() override {
        if (recognizer != 0) {
            fn<UninstallRecognizer>("UninstallRecognizer")(recognizer);
        }
    }

    VornRecognizerValue(const VornRecognizerValue&) = delete;
    VornRecognizerValue& operator=(const VornRecognizerValue&) = delete;

    bool isInitialized() const { return library_.loaded() && recognizer != 0; }

    template <class Function>
    Function* fn(const char* name) const {
        return reinterpret_cast<Function*>(entries_[indexOf(name)]);
    }

    HREC recognizer = 0;

private:
    static int indexOf(const char* name) {
        for (int i = 0; i < entryCount; ++i) {
            if (std::string_view(entryNames[i]) == name) {
                return i;
            }
        }
        std::abort();  // a misspelt entry name is a programming error
    }

    // Every function this front calls must be there: a missing one is never
    // called through a null pointer, so such a library stays uninitialised.
    bool callable() const {
        static constexpr const char* called[] = {"AddPenInputHRC",
                                                 "CreateCompatibleHRC",
                                                 "DestroyHRCRESULT",
                                                 "DestroyHRC",
                                                 "GetResultsHRC",
                                                 "GetSymbolsHRCRESULT",
                                                 "ProcessHRC",
                                                 "SetMaxResultsHRC",
                                                 "SymbolToCharacter",
                                                 "GetSymbolCountHRCRESULT",
                                                 "EndPenInputHRC",
                                                 "InstallRecognizer",
                                                 "EnableSystemDictionaryHRC",
                                                 "SetAlphabetHRC",
                                                 "AddWordsHWL",
                                                 "CreateHWL",
                                                 "DestroyHWL",
                                                 "SetWordlistCoercionHRC",
                                                 "GetWordlistHRC",
                                                 "SetWordlistHRC",
                                                 "ReadFileHWL",
                                                 "WriteFileHWL",
                                                 "UninstallRecognizer",
                                                 "QueryWordHWL",
                                                 "GetSystemWordlistHREC"};
        for (const char* name : called) {
            if (!entries_[indexOf(name)]) {
                return false;
            }
        }
        return true;
    }

    zoq::platform::SharedLibrary library_;
    void* entries_[entryCount] = {};
};

namespace {

// Owns a library word list until released or handed on.
class WordlistGuard {
public:
    WordlistGuard(const VornRecognizerValue& vorn, HWL hwl) : vorn_(vorn), hwl_(hwl) {}
    ~WordlistGuard() {
        if (hwl_ != 0) {
            vorn_.fn<DestroyHWL>("DestroyHWL")(hwl_);
        }
    }
    WordlistGuard(const WordlistGuard&) = delete;
    WordlistGuard& operator=(const WordlistGuard&) = delete;

    HWL get() const { return hwl_; }
    HWL release() { return std::exchange(hwl_, 0); }

private:
    const VornRecognizerValue& vorn_;
    HWL hwl_;
};

// Owns a recognition context and, once fetched, the word list attached to it:
// the list is detached and destroyed before the context, on every exit path.
class ContextGuard {
public:
    ContextGuard(const VornRecognizerValue& vorn, HRC hrc) : vorn_(vorn), hrc_(hrc) {}
    ~ContextGuard() {
        if (hwl_ != 0) {
            vorn_.fn<SetWordlistHRC>("SetWordlistHRC")(hrc_, 0);
            vorn_.fn<DestroyHWL>("DestroyHWL")(hwl_);
        }
        vorn_.fn<DestroyHRC>("DestroyHRC")(hrc_);
    }
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;

    HRC get() const { return hrc_; }
    void fetchWordlist() {
        HWL hwl = 0;
        vorn_.fn<GetWordlistHRC>("GetWordlistHRC")(hrc_, &hwl);
        hwl_ = hwl;
    }

private:
    const VornRecognizerValue& vorn_;
    HRC hrc_;
    HWL hwl_ = 0;
};

// Destroys the results a recognition stored.
class ResultsGuard {
public:
    ResultsGuard(const VornRecognizerValue& vorn, std::size_t room)
        : vorn_(vorn), results_(room == 0 ? 1 : room, 0) {}
    ~ResultsGuard() {
        for (std::int32_t i = 0; i < count_; ++i) {
            vorn_.fn<DestroyHRCRESULT>("DestroyHRCRESULT")(results_[static_cast<std::size_t>(i)]);
        }
    }
    ResultsGuard(const ResultsGuard&) = delete;
    ResultsGuard& operator=(const ResultsGuard&) = delete;

    HRCRESULT* data() { return results_.data(); }
    HRCRESULT at(std::int32_t i) const { return results_[static_cast<std::size_t>(i)]; }
    // A library answering more than the room given only has that room stored.
    void setCount(std::int32_t count, std::int32_t room) {
        count_ = count < 0 ? 0 : std::min(count, room);
    }
    std::int32_t count() const { return count_; }

private:
    const VornRecognizerValue& vorn_;
    std::vector<HRCRESULT> results_;
    std::int32_t count_ = 0;
};

HWL makeWordlist(const VornRecognizerValue& vorn, const Wordlist& wordlist) {
    WordlistGuard hwl(vorn,
                      vorn.fn<CreateHWL>("CreateHWL")(vorn.recognizer, nullptr, wordlistType, 0));
    if (wordlist.getFilename()[0] != '\0' &&
        vorn.fn<ReadFileHWL>("ReadFileHWL")(hwl.get(), wordlist.getFilename(), 0) != 1) {
        throw RecognitionException("Error opening wordlist file");
    }
    for (std::int32_t i = 0; i < wordlist.getWordCount(); ++i) {
        vorn.fn<AddWordsHWL>("AddWordsHWL")(hwl.get(), wordlist.getWord(i).c_str(), 0);
    }
    return hwl.release();
}

HRC makeContext(const VornRecognizerValue& vorn) {
    const HRC hrc = vorn.fn<CreateCompatibleHRC>("CreateCompatibleHRC")(0, vorn.recognizer);
    if (hrc == 0) {
        throw InternalRecognitionException("null context from CreateCompatibleHRC");
    }
    return hrc;
}

// Keeps the ink of `hrc` one word: neither the clustering nor the search
// divides it. A library without the setting reads as it would anyway.
void readAsOneWord(const VornRecognizerValue& vorn, HRC hrc) {
    auto* config = vorn.fn<ConfigHRC>("ConfigHRC");
    if (config == nullptr) {
        return;
    }
    config(hrc, configWordGap, wordGapNeverBreaks, 0);
    config(hrc, configOneWord, 1, 0);
}

// Applies the settings of `context` to the library context held by `guard`,
// then takes charge of its word list.
void applyContext(const VornRecognizerValue& vorn, ContextGuard& guard, const Context& context) {
    const HRC hrc = guard.get();
    if (context.getAlphabet() != 0) {
        vorn.fn<SetAlphabetHRC>("SetAlphabetHRC")(hrc, context.getAlphabet(), nullptr);
    }
    vorn.fn<EnableSystemDictionaryHRC>("EnableSystemDictionaryHRC")(
        hrc, context.systemDictionaryUsed() ? 1 : 0);
    if (!context.getWordlist().isEmpty()) {
        WordlistGuard hwl(vorn, makeWordlist(vorn, context.getWordlist()));
        vorn.fn<SetWordlistHRC>("SetWordlistHRC")(hrc, hwl.release());
    }
    if (context.getWordlistCoercion() != 0) {
        vorn.fn<SetWordlistCoercionHRC>("SetWordlistCoercionHRC")(
            hrc, static_cast<std::uint32_t>(context.getWordlistCoercion()));
    }
    if (context.isOneWord()) {
        readAsOneWord(vorn, hrc);
    }
    guard.fetchWordlist();
}

void handOver(const VornRecognizerValue& vorn, HRC hrc, const InkArray<Scribble>& ink) {
    for (std::int32_t s = 0; s < ink.size(); ++s) {
        const Scribble scribble = ink.at(s);
        for (std::int32_t k = 0; k < scribble.strokeCount(); ++k) {
            const Stroke stroke = scribble.strokeAt(k);
            const std::int32_t n = stroke.pointCount();
            std::vector<POINT> points(static_cast<std::size_t>(n));
            for (std::int32_t i = 0; i < n; ++i) {
                const Point p = stroke.pointAt(i);
                points[static_cast<std::size_t>(i)] = {toInterface(p.x()), toInterface(p.y())};
            }
            const STROKEINFO info{static_cast<std::uint32_t>(n), 0, 1, 0};
            vorn.fn<AddPenInputHRC>("AddPenInputHRC")(hrc, points.data(), nullptr, 0, &info);
        }
    }
    vorn.fn<EndPenInputHRC>("EndPenInputHRC")(hrc);
}

// Returns the library's own answer; `results` keeps what fits the room.
int run(const VornRecognizerValue& vorn, HRC hrc, const InkArray<Scribble>& ink,
        ResultsGuard& results, std::int32_t room) {
    handOver(vorn, hrc, ink);
    while (vorn.fn<ProcessHRC>("ProcessHRC")(hrc, noTimeLimit) == 0) {
    }
    const int count = vorn.fn<GetResultsHRC>("GetResultsHRC")(
        hrc, 0, results.data(), static_cast<std::uint32_t>(room < 0 ? 0 : room));
    results.setCount(count, room);
    return count;
}

std::string textOf(const VornRecognizerValue& vorn, HRCRESULT result) {
    const int n = vorn.fn<GetSymbolCountHRCRESULT>("GetSymbolCountHRCRESULT")(result);
    if (n < 0) {
        throw InternalRecognitionException("error result from GetSymbolCountHRCRESULT");
    }
    if (n == 0) {
        return {};
    }
    std::vector<SYV> symbols(static_cast<std::size_t>(n));
    if (vorn.fn<GetSymbolsHRCRESULT>("GetSymbolsHRCRESULT")(result, 0, symbols.data(),
                                                            static_cast<std::uint32_t>(n)) < 0) {
        throw InternalRecognitionException("error result from GetSymbolsHRCRESULT");
    }
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    vorn.fn<SymbolToCharacter>("SymbolToCharacter")(symbols.data(), n, text.data(), nullptr);
    text.resize(static_cast<std::size_t>(n));
    // The recognizer answers one Latin-1 byte per symbol; stored text is UTF-8.
    std::string utf8;
    for (const char c : text) {
        zoq::platform::text::appendUtf8(utf8, static_cast<unsigned char>(c));
    }
    return utf8;
}

// One reading of the ink: its texts, best first, and the best one's score.
struct Reading {
    std::vector<std::string> texts;
    int score = 0;
};

// Reads the ink in a context of its own; `room` 0 asks for the library's
// single answer (no result count is set), which must be one at most.
Reading readInk(const VornRecognizerValue& vorn, const Context* context,
                const InkArray<Scribble>& ink, std::int32_t room, bool asOneWord,
                const char* multipleMessage) {
    ContextGuard hrc(vorn, makeContext(vorn));
    if (context) {
        applyContext(vorn, hrc, *context);
    }
    if (asOneWord && (context == nullptr || !context->isOneWord())) {
        readAsOneWord(vorn, hrc.get());
    }
    if (room > 0) {
        vorn.fn<SetMaxResultsHRC>("SetMaxResultsHRC")(hrc.get(), static_cast<std::uint32_t>(room));
    }
    const std::int32_t kept = room > 0 ? room : 1;
    ResultsGuard results(vorn, static_cast<std::size_t>(kept));
    const int count = run(vorn, hrc.get(), ink, results, kept);
    if (room == 0 && count != 0 && count != 1) {
        throw InternalRecognitionException(multipleMessage);
    }
    Reading out;
    for (std::int32_t i = 0; i < results.count(); ++i) {
        out.texts.push_back(textOf(vorn, results.at(i)));
    }
    if (auto* score = vorn.fn<GetScoreHRCRESULT>("GetScoreHRCRESULT");
        score != nullptr && results.count() > 0) {
        out.score = score(results.at(0));
    }
    return out;
}

// A label is most often one word. Read freely, the search may divide a word
// it reads poorly into several short words that together outscore it, so a
// reading of several words is checked against the same ink read as one word,
// and stands only when the library is more confident of it by a margin; else
// the one word's answers come first, then those of the free reading it does
// not hold. Ink the context already keeps one word, a reading whose words
// are all numbers (a date and a time, an amount), or a library that cannot
// score or keep ink one word, is read once.
// Whether every word of `text` holds a digit: numbers, dates, times and
// amounts, whose written spaces the one-word search reads as more digits.
bool numbersOnly(std::string_view text) {
    bool digit = false;
    for (const char c : text) {
        if (c == ' ') {
            if (!digit) {
                return false;
            }
            digit = false;
        } else if (c >= '0' && c <= '9') {
            digit = true;
        }
    }
    return digit;
}

std::vector<std::string> readLabel(const VornRecognizerValue& vorn, const Context* context,
                                   const InkArray<Scribble>& ink, std::int32_t room,
                                   const char* multipleMessage) {
    Reading free = readInk(vorn, context, ink, room, false, multipleMessage);
    const bool undivided = context != nullptr && context->isOneWord();
    if (undivided || free.texts.empty() || free.texts.front().find(' ') == std::string::npos ||
        numbersOnly(free.texts.front()) ||
        vorn.fn<GetScoreHRCRESULT>("GetScoreHRCRESULT") == nullptr ||
        vorn.fn<ConfigHRC>("ConfigHRC") == nullptr) {
        return std::move(free.texts);
    }
    Reading whole = readInk(vorn, context, ink, room, true, multipleMessage);
    if (whole.texts.empty() || whole.score + oneWordMargin <= free.score) {
        return std::move(free.texts);
    }
    const auto kept = static_cast<std::size_t>(room > 0 ? room : 1);
    for (std::string& text : free.texts) {
        if (whole.texts.size() < kept &&
            std::find(whole.texts.begin(), whole.texts.end(), text) == whole.texts.end()) {
            whole.texts.push_back(std::move(text));
        }
    }
    return std::move(whole.texts);
}

std::string recognizeOne(const VornRecognizerValue& vorn, const Context* context,
                         const InkArray<Scribble>& ink, const char* multipleMessage) {
    std::vector<std::string> texts = readLabel(vorn, context, ink, 0, multipleMessage);
    return texts.empty() ? std::string() : std::move(texts.front());
}

std::int32_t recognizeMany(const VornRecognizerValue& vorn, const Context* context,
                           const InkArray<Scribble>& ink, std::string* strings,
                           std::int32_t count) {
    if (count <= 0) {
        return 0;
    }
    std::vector<std::string> texts = readLabel(vorn, context, ink, count, "");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        strings[i] = std::move(texts[i]);
    }
    return static_cast<std::int32_t>(texts.size());
}

}  // namespace

Recognizer::~Recognizer() = default;

VornRecognizer::VornRecognizer(const std::string& library)
    : value_(makeHandle<VornRecognizerValue>(library)) {}
VornRecognizer::VornRecognizer(const VornRecognizer& other) = default;
VornRecognizer& VornRecognizer::operator=(const VornRecognizer& other) = default;
VornRecognizer::~VornRecognizer() = default;

bool VornRecognizer::isInitialized() const {
    return value_->isInitialized();
}

const VornRecognizerValue& VornRecognizer::checked() const {
    if (!isInitialized()) {
        throw RecognitionException("VORN: initialization failed");
    }
    return *value_;
}

std::int32_t VornRecognizer::recognize(Context& context, const InkArray<Scribble>& ink,
                                       std::string* strings, std::int32_t count) {
    return recognizeMany(checked(), &context, ink, strings, count);
}

std::int32_t VornRecognizer::recognize(const InkArray<Scribble>& ink, std::string* strings,
                                       std::int32_t count) {
    return recognizeMany(checked(), nullptr, ink, strings, count);
}

std::string VornRecognizer::recognize(const InkArray<Scribble>& ink) {
    return recognizeOne(checked(), nullptr, ink,
                        "defaultRecognize method returned multiple results.");
}

std::string VornRecognizer::recognize(Context& context, const InkArray<Scribble>& ink) {
    return recognizeOne(checked(), &context, ink, "doRecognize method returned multiple results.");
}

bool VornRecognizer::wordlistContains(const Wordlist& wordlist, const std::string& word) {
    const VornRecognizerValue& vorn = checked();
    HWL system = 0;
    if (vorn.fn<GetSystemWordlistHREC>("GetSystemWordlistHREC")(vorn.recognizer, &system) != 1) {
        throw InternalRecognitionException("Error reading system wordlist");
    }
    if (vorn.fn<QueryWordHWL>("QueryWordHWL")(system, word.c_str()) != 0) {
        return true;
    }
    WordlistGuard hwl(vorn, makeWordlist(vorn, wordlist));
    return vorn.fn<QueryWordHWL>("QueryWordHWL")(hwl.get(), word.c_str()) != 0;
}

void VornRecognizer::addToWordlist(const Wordlist& wordlist,
                                   const std::vector<std::string>& words) {
    const VornRecognizerValue& vorn = checked();
    WordlistGuard hwl(vorn, makeWordlist(vorn, wordlist));
    for (const std::string& word : words) {
        if (vorn.fn<AddWordsHWL>("AddWordsHWL")(hwl.get(), word.c_str(), 0) != 1) {
            throw InternalRecognitionException("Error adding word to wordlist");
        }
    }
    if (!words.empty() &&
        vorn.fn<WriteFileHWL>("WriteFileHWL")(hwl.get(), wordlist.getFilename(), 0) != 1) {
        throw InternalRecognitionException("Error writing wordlist");
    }
}

void VornRecognizer::writeWordlist(const Wordlist& wordlist, const std::string& filename) {
    const VornRecognizerValue& vorn = checked();
    WordlistGuard hwl(vorn, makeWordlist(vorn, wordlist));
    if (vorn.fn<WriteFileHWL>("WriteFileHWL")(hwl.get(), filename.c_str(), 0) != 1) {
        throw InternalRecognitionException("Error writing wordlist");
    }
}

namespace {
std::unique_ptr<VornRecognizer>& defaultRecognizer() {
    static std::unique_ptr<VornRecognizer> recognizer;
    return recognizer;
}
}  // namespace

VornRecognizer& Recognition::instance() {
    auto& recognizer = defaultRecognizer();
    if (!recognizer) {
        recognizer = std::make_unique<VornRecognizer>("vorn.dll");
    }
    return *recognizer;
}

bool Recognition::isInitialized() {
    return instance().isInitialized();
}

std::string Recognition::recognize(Context& context, const InkArray<Scribble>& ink) {
    return instance().recognize(context, ink);
}

std::string Recognition::recognize(const InkArray<Scribble>& ink) {
    return instance().recognize(ink);
}

std::int32_t Recognition::recognize(Context& context, const InkArray<Scribble>& ink,
                                    std::string* strings, std::int32_t count) {
    return instance().recognize(context, ink, strings, count);
}

void Recognition::cleanUp() {
    defaultRecognizer().reset();
}

}  // namespace Lumora
