// A stand-in for the recognizer library: exports the interface, answers from a
// script set by the test and logs every call ("Name arg ...").

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lumcore/recognition/VornInterface.h"

using namespace Lumora::vorn;

namespace {

// Everything the exports share: the scripted answers, the log and the handles handed out. It lives
// as long as the loaded library, so a test scripts it through the Fake functions, lets the
// recognizer call the rest, then reads the log and the live count.
struct State {
    std::string log;
    std::map<std::string, int> answers;
    std::vector<std::string> texts;
    int resultCount = -2;  // -2: as many as texts
    // One counter numbers contexts, results and word lists alike, so a context made first is 100
    // and the word list made next is 101, and a log can be compared word for word.
    std::intptr_t next = 100;
    std::set<std::intptr_t> live;
    std::map<HWL, std::vector<std::string>> wordlists;
    std::map<HRC, HWL> attached;
    std::map<HRC, int> maxResults;  // as set; 1 where none was
    std::map<HRCRESULT, std::string> results;
    // What a context told to keep its ink one word answers, and the scores.
    std::vector<std::string> oneWordTexts;
    std::set<HRC> oneWord;
    int freeScore = 0;
    int oneWordScore = 0;
    std::map<HRCRESULT, int> scores;
    // Lies below the first made handle, 100, so it cannot be mistaken for a created list, and it
    // is never counted as live.
    const HWL system = 7;
    int rounds = 0;
};

State& state() {
    static State s;
    return s;
}

void note(const std::string& line) {
    state().log += line + "\n";
}

std::string str(std::intptr_t v) {
    return std::to_string(v);
}

// The scripted answer for `name`, or `otherwise`.
int answer(const char* name, int otherwise) {
    const auto found = state().answers.find(name);
    return found == state().answers.end() ? otherwise : found->second;
}

std::intptr_t make() {
    const std::intptr_t h = state().next++;
    state().live.insert(h);
    return h;
}

// Erasing reports how many entries went, so destroying a handle twice, or one never made, gives
// -1.
int destroy(std::intptr_t h) {
    return state().live.erase(h) == 1 ? 1 : -1;
}

}  // namespace

// C linkage keeps the plain function names, by which a library loaded at run time is searched.
#define EXPORT extern "C" __attribute__((visibility("default")))

// The live handles and the word lists stay, so a leak is still counted afterwards. Numbering
// restarts at 100, though, so a handle still held would be given out again; reset only when
// nothing is live.
EXPORT void FakeReset() {
    State& s = state();
    s.log.clear();
    s.answers.clear();
    s.texts.clear();
    s.resultCount = -2;
    s.oneWordTexts.clear();
    s.freeScore = 0;
    s.oneWordScore = 0;
    s.rounds = 0;
    s.next = 100;
}
EXPORT void FakeAnswer(const char* name, int value) {
    state().answers[name] = value;
}
// A `count` of -2 reports as many results as there are texts, within the context's limit; any
// other value is reported as it stands, so 0, -1 or a number above the limit can be played.
EXPORT void FakeResults(const char* const* texts, int n, int count) {
    state().texts.assign(texts, texts + n);
    state().resultCount = count;
}
EXPORT void FakeOneWordResults(const char* const* texts, int n) {
    state().oneWordTexts.assign(texts, texts + n);
}
EXPORT void FakeScores(int free, int oneWord) {
    state().freeScore = free;
    state().oneWordScore = oneWord;
}
EXPORT const char* FakeLog() {
    return state().log.c_str();
}
EXPORT int FakeLiveCount() {
    return static_cast<int>(state().live.size());
}

#ifndef FAKE_NO_INSTALL
EXPORT HREC InstallRecognizer(const char*) {
    // Holds 0 when the test scripts a refusal; any other answer installs as handle 42.
    const int refused = answer("InstallRecognizer", 1);
    note("InstallRecognizer");
    return refused == 0 ? 0 : 42;
}
#endif
EXPORT int UninstallRecognizer(HREC h) {
    note("UninstallRecognizer " + str(h));
    return 1;
}
EXPORT HRC CreateCompatibleHRC(HRC, HREC h) {
    // A refused context takes no number and is not live, so nothing has to be destroyed for it.
    if (answer("CreateCompatibleHRC", 1) == 0) {
        note("CreateCompatibleHRC " + str(h) + " -> 0");
        return 0;
    }
    const HRC hrc = make();
    note("CreateCompatibleHRC " + str(h) + " -> " + str(hrc));
    return hrc;
}
EXPORT int DestroyHRC(HRC hrc) {
    note("DestroyHRC " + str(hrc));
    // Settings are keyed by handle, and numbers come round again after a reset, so they must go
    // with the context or a later one would inherit them.
    state().attached.erase(hrc);
    state().oneWord.erase(hrc);
    state().maxResults.erase(hrc);
    return destroy(hrc);
}
EXPORT int SetAlphabetHRC(HRC hrc, int alphabet, void*) {
    note("SetAlphabetHRC " + str(hrc) + " " + str(alphabet));
    return 1;
}
EXPORT int EnableSystemDictionaryHRC(HRC hrc, int flag) {
    note("EnableSystemDictionaryHRC " + str(hrc) + " " + str(flag));
    return 1;
}
EXPORT int SetWordlistHRC(HRC hrc, HWL hwl) {
    note("SetWordlistHRC " + str(hrc) + " " + str(hwl));
    state().attached[hrc] = hwl;
    return 1;
}
EXPORT int GetWordlistHRC(HRC hrc, HWL* hwl) {
    const auto found = state().attached.find(hrc);
    *hwl = found == state().attached.end() ? 0 : found->second;
    note("GetWordlistHRC " + str(hrc) + " -> " + str(*hwl));
    return 1;
}
EXPORT int SetWordlistCoercionHRC(HRC hrc, std::uint32_t coercion) {
    note("SetWordlistCoercionHRC " + str(hrc) + " " + str(coercion));
    return 1;
}
EXPORT int SetMaxResultsHRC(HRC hrc, std::uint32_t count) {
    note("SetMaxResultsHRC " + str(hrc) + " " + str(count));
    state().maxResults[hrc] = static_cast<int>(count);
    return 1;
}
EXPORT int AddPenInputHRC(HRC hrc, const POINT* points, void*, std::uint32_t,
                          const STROKEINFO* info) {
    std::string line = "AddPenInputHRC " + str(hrc) + " {" + str(info->cPnt) + "," +
                       str(info->cbPnts) + "," + str(info->wPdk) + "," + str(info->dwTick) + "}";
    for (std::uint32_t i = 0; i < info->cPnt; ++i) {
        line += " (" + str(points[i].x) + "," + str(points[i].y) + ")";
    }
    note(line);
    return 1;
}
EXPORT int EndPenInputHRC(HRC hrc) {
    note("EndPenInputHRC " + str(hrc));
    return 1;
}
// The counter runs on across contexts and only a reset clears it: calls 1 and 2 return 0, call 3
// returns 1, and call 4, the first for the next context, returns 0 again.
EXPORT int ProcessHRC(HRC hrc, std::uint32_t limit) {
    // Two rounds of work, then done.
    const int result = (++state().rounds % 3 == 0) ? 1 : 0;
    note("ProcessHRC " + str(hrc) + " " + str(limit) + " -> " + str(result));
    return result;
}
// Picks the texts, decides the count to report, then makes a handle for as many as fit. Reported
// and stored counts can differ: a scripted 2 with room for 1 stores one handle and returns 2,
// while -1 stores none and returns -1.
EXPORT int GetResultsHRC(HRC hrc, std::uint32_t, HRCRESULT* out, std::uint32_t room) {
    State& s = state();
    const bool whole = s.oneWord.count(hrc) != 0 && !s.oneWordTexts.empty();
    const std::vector<std::string>& texts = whole ? s.oneWordTexts : s.texts;
    const auto most = s.maxResults.find(hrc);
    // The one-word texts ignore a scripted count. With three texts and no limit set, one result is
    // reported; with a limit of 2, two.
    const int count = s.resultCount == -2 || whole
                          ? std::min(static_cast<int>(texts.size()),
                                     most == s.maxResults.end() ? 1 : most->second)
                          : s.resultCount;
    const int stored = std::min<int>(std::max(count, 0), static_cast<int>(room));
    for (int i = 0; i < stored; ++i) {
        out[i] = make();
        // A scripted count above the number of texts yields empty results rather than reading past
        // the script.
        s.results[out[i]] = i < static_cast<int>(texts.size()) ? texts[i] : "";
        s.scores[out[i]] = whole ? s.oneWordScore : s.freeScore;
    }
    note("GetResultsHRC " + str(hrc) + " " + str(room) + " -> " + str(count));
    return count;
}
EXPORT int GetSymbolCountHRCRESULT(HRCRESULT r) {
    return answer("GetSymbolCountHRCRESULT", static_cast<int>(state().results[r].size()));
}
EXPORT int GetSymbolsHRCRESULT(HRCRESULT r, std::uint32_t, SYV* symbols, std::uint32_t n) {
    const std::string& text = state().results[r];
    for (std::uint32_t i = 0; i < n && i < text.size(); ++i) {
        // The mark 1 goes in the upper half and the byte in the lower, so 'A' (0x41) becomes
        // 0x10041. SymbolToCharacter undoes this and turns a symbol without the mark into '?'. The
        // cast to unsigned char keeps a byte above 0x7F from spreading sign bits over the mark.
        symbols[i] = 0x10000u | static_cast<unsigned char>(text[i]);
    }
    return answer("GetSymbolsHRCRESULT", 1);
}
EXPORT int SymbolToCharacter(const SYV* symbols, int n, char* chars, int*) {
    for (int i = 0; i < n; ++i) {
        chars[i] = (symbols[i] >> 16) == 1 ? static_cast<char>(symbols[i] & 0xFF) : '?';
    }
    return 1;
}
EXPORT int GetScoreHRCRESULT(HRCRESULT r) {
    return state().scores[r];
}
EXPORT int DestroyHRCRESULT(HRCRESULT r) {
    note("DestroyHRCRESULT " + str(r));
    state().results.erase(r);
    state().scores.erase(r);
    return destroy(r);
}
EXPORT HWL CreateHWL(HREC, const char*, std::uint32_t type, std::uint32_t) {
    const HWL hwl = make();
    state().wordlists[hwl];
    note("CreateHWL " + str(type) + " -> " + str(hwl));
    return hwl;
}
EXPORT int DestroyHWL(HWL hwl) {
    note("DestroyHWL " + str(hwl));
    state().wordlists.erase(hwl);
    return destroy(hwl);
}
EXPORT int AddWordsHWL(HWL hwl, const char* word, std::uint32_t) {
    note(std::string("AddWordsHWL ") + str(hwl) + " " + word);
    // The word is stored even when the script makes the call report failure.
    state().wordlists[hwl].push_back(word);
    return answer("AddWordsHWL", 1);
}
EXPORT int ReadFileHWL(HWL hwl, const char* file, std::uint32_t) {
    note(std::string("ReadFileHWL ") + str(hwl) + " " + file);
    std::ifstream in(file);
    if (!in) {
        return -1;
    }
    for (std::string word; std::getline(in, word);) {
        state().wordlists[hwl].push_back(word);
    }
    return 1;
}
EXPORT int WriteFileHWL(HWL hwl, const char* file, std::uint32_t) {
    note(std::string("WriteFileHWL ") + str(hwl) + " " + file);
    // Checked before the stream opens, since opening would empty the file.
    if (answer("WriteFileHWL", 1) != 1) {
        return -1;
    }
    std::ofstream out(file);
    for (const std::string& word : state().wordlists[hwl]) {
        out << word << "\n";
    }
    return out ? 1 : -1;
}
#ifndef FAKE_NO_QUERY
EXPORT int QueryWordHWL(HWL hwl, const char* word) {
    if (hwl == state().system) {
        return std::string(word) == "system" ? 1 : 0;
    }
    const auto& words = state().wordlists[hwl];
    return std::find(words.begin(), words.end(), word) != words.end() ? 1 : 0;
}
#endif
EXPORT int GetSystemWordlistHREC(HREC, HWL* hwl) {
    *hwl = state().system;
    return answer("GetSystemWordlistHREC", 1);
}

// Bound by the front, never called.
EXPORT int GetGuideHRC() {
    return -1;
}
EXPORT int SetGuideHRC() {
    return -1;
}
EXPORT int GetMaxResultsHRC() {
    return -1;
}
EXPORT int GetAlphabetHRC() {
    return -1;
}
EXPORT int GetWordlistCoercionHRC() {
    return -1;
}
EXPORT int ReadHWL() {
    return -1;
}
EXPORT int WriteHWL() {
    return -1;
}
EXPORT int TrainHREC() {
    return -1;
}
EXPORT int ConfigHRC(HRC hrc, std::uint32_t function, std::uintptr_t value, std::intptr_t) {
    note("ConfigHRC " + str(hrc) + " " + str(static_cast<std::intptr_t>(function)) + " " +
         str(static_cast<std::intptr_t>(value)));
    // Setting it once marks the context until DestroyHRC; GetResultsHRC then answers from the
    // one-word texts, if any are scripted.
    if (function == configOneWord && value == 1) {
        state().oneWord.insert(hrc);
    }
    return 1;
}
EXPORT int ConfigHREC() {
    return -1;
}
EXPORT int GetStrokeMapCountHRCRESULT() {
    return -1;
}
EXPORT int GetStrokeMapHRCRESULT() {
    return -1;
}
EXPORT int GetAlternatePhrasesHRCRESULT() {
    return -1;
}
