#pragma once

// The records behind the interface's handles and the controller binding they
// share.

#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "recognition/penapi/Config.h"
#include "recognition/penapi/Handles.h"
#include "recognition/penapi/Vorn.h"
#include "recognition/runtime/ControllerRecords.h"

namespace zoq::rec::vorn {

// Slots of the controller table.
enum ControllerSlot : uint16_t {
    RE_INIT = 1,
    RE_TERM = 2,
    RE_OPEN = 3,
    RE_CLOSE = 4,
    RE_NEW = 5,
    RE_FREE = 6,
    RE_DATA_CAPS_GET = 8,
    RE_CONFIG = 10,
    RE_DATUM_ADD = 11,
    RE_DATA_COMPLETE = 13,
    RE_ANS_CHOICES_MAX_GET = 15,
    RE_ANS_CHOICES_MAX_SET = 16,
    RE_METRICS_SET = 22,
    RE_SYM_SET = 24,
    RE_LANG_MDL_USE_SET = 27,
    RE_TRAIN_ABILITY_GET = 31,
    RE_TRAIN_DATA_GET = 32,
    RE_TRAIN_DATA_SET = 33,
    RE_TRAIN_STATUS_GET = 34,
    RE_TRAIN_REVERT = 36,
    RE_TRAIN_BACKUP = 38,
    RE_TRAIN_RESTORE = 39,
    RE_TRAIN_PROCESS = 43,
    RE_WORD_ADD = 44,
    RE_WORD_COERCION_GET = 45,
    RE_WORD_COERCION_SET = 46,
    RE_WORD_CREATE = 47,
    RE_WORD_DELETE = 48,
    RE_WORD_DESTROY = 49,
    RE_WORD_FILE_READ = 50,
    RE_WORD_FILE_WRITE = 51,
    RE_WORD_GLOBAL_GET = 53,
    RE_WORD_QUERY = 54,
    RE_WORD_SET = 55,
    RE_RESULT_HANDLES_GET = 56,
    RE_RESULT_INFO_GET = 57,
    RE_RESULT_HANDLE_FREE = 58,
    RE_RESULT_ALTERNATE_HANDLES_GET = 59,
    RE_GRAMMAR_ADD = 60,
    RE_GRAMMAR_CREATE = 61,
    RE_GRAMMAR_DESTROY = 62,
    RE_GRAMMAR_SET = 63,
};
inline constexpr uint16_t kControllerEntries = 64;

// Notices, in debug builds, two threads inside calls on one recognizer (or
// anything made from it) at the same time.
class CallGuard {
public:
    void enter() {
#ifndef NDEBUG
        const std::thread::id self = std::this_thread::get_id();
        if (depth_.fetch_add(1) > 0) {
            assert(owner_.load() == self && "a recognizer is used by two threads at once");
        }
        owner_.store(self);
#endif
    }
    void leave() {
#ifndef NDEBUG
        depth_.fetch_sub(1);
#endif
    }

private:
    std::atomic<int> depth_{0};
    std::atomic<std::thread::id> owner_{};
};

class CallScope {
public:
    explicit CallScope(CallGuard& guard) : guard_(guard) { guard_.enter(); }
    ~CallScope() { guard_.leave(); }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    CallGuard& guard_;
};

struct Context;
struct Grammar;
struct Result;
struct WordList;

struct Recognizer : HandleRecord {
    static constexpr HandleKind kKind = HandleKind::recognizer;
    // A recognizer still installed (left so at exit, say) closes its user
    // and its controller here.
    ~Recognizer() override;

    int32_t installCount = 0;
    void* controller = nullptr;       // what REInit answered
    ComponentEntry* table = nullptr;  // the bound controller table
    void* open = nullptr;             // what REOpen answered for the user
    std::string user;
    HWL systemWordList = 0;
    EngineStyle style = engineStyle(1);
    int32_t resolution = 0;
    int32_t secondParam = 0;
    int32_t flipBase = 0;
    int32_t config[4] = {};  // alphabet priority, two plain words, the hand flag
    // Each recognizer binds its own copy: the runtime clears a table's slots
    // when it unloads, which must not unbind another recognizer.
    std::array<ComponentEntry, kControllerEntries> controllerTable{};
    CallGuard guard;
    // The live contexts made from it: the controller closes a user only when
    // no instance of it is left, so theirs are freed first.
    std::set<Context*> contexts;
    // The live results: the controller's answers behind them go before it.
    std::set<Result*> results;
    // The client's word lists and grammars, let go when the controller goes.
    std::set<WordList*> wordLists;
    std::set<Grammar*> grammars;
};

// A word list or grammar whose recognizer has closed keeps its record, with
// no owner and no controller object, until the client destroys it.
struct WordList : HandleRecord {
    static constexpr HandleKind kKind = HandleKind::wordList;
    ~WordList() override;
    Recognizer* owner = nullptr;
    void* list = nullptr;  // the controller's list
    bool system = false;   // the controller's global list: never destroyed here
};

struct Grammar : HandleRecord {
    static constexpr HandleKind kKind = HandleKind::grammar;
    ~Grammar() override;
    Recognizer* owner = nullptr;
    void* grammar = nullptr;
};

int32_t route(Recognizer& recognizer, void* handle, void* request, uint16_t slot);
int mapControllerStatus(int32_t status);
int32_t newControllerInstance(Recognizer& recognizer, void** instance);
int32_t freeControllerInstance(Recognizer& recognizer, void* instance);
// What a record does when the controller refuses to free what it holds for
// it: a caller's destroy keeps it bound, so that it can be tried again; the
// recognizer's close lets it go all the same, as the recognizer goes.
enum class OnRefusal { keep, letGo };

// Frees the result's controller handle and lets it go from its recognizer;
// the copy of its information stays readable. The interface's status.
int releaseResult(Result& result, OnRefusal refusal = OnRefusal::keep);
// Destroys the controller's lists and grammars behind the recognizer's
// word-list and grammar handles and lets the records go.
void releaseWordSources(Recognizer& recognizer);
// Closes and opens the recognizer's current user again.
int32_t reopenUser(Recognizer& recognizer);
// A controller symbol (class, value) as an interface symbol.
SYV toInterfaceSymbol(RecSymbol symbol);
// The training subfunctions of ConfigHREC (1026, 1029 to 1033).
int configTraining(Recognizer& recognizer, std::uint32_t function, std::uintptr_t wParam,
                   std::intptr_t lParam);

}  // namespace zoq::rec::vorn

namespace zoq::rec::vorn {

struct Context : HandleRecord {
    static constexpr HandleKind kKind = HandleKind::context;
    // Frees the controller instance if the recognizer has not.
    ~Context() override;

    Recognizer* owner = nullptr;  // null once the recognizer has let it go
    HREC ownerHandle = 0;
    int systemDictionary = 0;
    void* mergedList = nullptr;  // the controller list joining the user's and the system's
    HWL userList = 0;
    HWG grammar = 0;
    void* instance = nullptr;
    void* open = nullptr;  // the user's open handle the instance was made under
    uint16_t state = 0;    // 0 created, 1 receiving strokes, 2 input ended, 3 results taken
    uint32_t strokeCount = 0;
    StrokeDatum stroke{};
    std::vector<int32_t> points;  // x, y pairs; its capacity in points is size() / 2
    RECompleteRequest completion{};
    int alphabet = 0;
    uint8_t alphabetBitmap[32] = {};
    GUIDE guide{};
    uint32_t guideValue = 0;
    uint32_t maxResults = 5;
};

// Frees the context's merged list and controller instance and lets it go
// from its recognizer; a context let go already is left alone. The
// controller's status.
int32_t releaseContext(Context& context, OnRefusal refusal = OnRefusal::keep);

// The controller list behind a word-list handle, or null.
void* controllerList(HWL list);
// A word-list handle around a controller list; the system list's record
// never destroys the controller's list.
HWL wrapWordList(Recognizer& recognizer, void* controllerList, bool system);

}  // namespace zoq::rec::vorn
