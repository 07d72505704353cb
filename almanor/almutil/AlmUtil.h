#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "almanor/almutil/AlmException.h"

// almutil: the planner's error, session and resource services. Each function
// names the ordinal it stands for; the interface library calls them directly.
namespace almutil {

// Output routine for reports: (window, ignored word, caption, message id,
// message-box type, the values of the message template).
using OutputRoutine = int (*)(void* window, int word, const char* caption, int messageId,
                              unsigned type, std::span<const AlmValue> values);
// Error hook of a window: (window, reason). Reason 1 means "a pending error".
using ErrorHook = int (*)(void* window, int reason);

// --- Errors ---------------------------------------------------------------

// 1317: makes the pending error and throws it.
[[noreturn]] void raise(int number, std::vector<AlmValue> extras = {}, std::string source = {});
// Records an error as pending without throwing, for operations that report
// failure by their return value.
void setError(int number, std::vector<AlmValue> extras = {}, std::string source = {});
// 1326: the pending error, if any.
std::optional<CAlmException> pendingError();
// 1301: the number of the pending error, 0 when none.
int lastErrorNumber();
// 1302: forgets the pending error.
void clearError();
// 1305: the text of an error number, from the string table ("" for 0).
std::string errorText(int number);

// 1328: whether errors caught by a caller are reported at once (off by default).
bool reportAtOnce();
void setReportAtOnce(bool on);

// 2105: reports the pending error through `routine`; 0 when nothing is pending.
int reportPending(void* window, int word, OutputRoutine routine);
// 2106: registers the error hook of `window`; a null hook unregisters it.
bool setErrorHook(void* window, ErrorHook hook);
ErrorHook errorHook(void** window = nullptr);

// 1319/1320: a setting that says how an error number is treated while it is
// installed (mode 0 reports, mode 2 raises quietly). Nested settings stack;
// the newest for a number wins.
class ScopedErrorSetting {
public:
    ScopedErrorSetting() = default;
    ScopedErrorSetting(int number, int mode) { add(number, mode); }
    ~ScopedErrorSetting();
    ScopedErrorSetting(const ScopedErrorSetting&) = delete;
    ScopedErrorSetting& operator=(const ScopedErrorSetting&) = delete;

    void add(int number, int mode);  // 1319

private:
    std::vector<std::pair<int, int>> added_;
};
// The mode of the newest installed setting for `number`, -1 when none.
int errorMode(int number);

// 2229: compares the first `count` bytes of two texts, ignoring ASCII case
// (a text shorter than `count` compares with its end); negative, 0 or positive.
int comparePrefixNoCase(const char* a, const char* b, std::size_t count);
// 2230: as 2229 with case.
int comparePrefix(const char* a, const char* b, std::size_t count);

// --- Start-up and windows ------------------------------------------------

bool startup(int resourceWord, void* instance);  // 2100
bool shutdown(void* instance);                   // 2101
void enterApi();                                 // 1312
void leaveApi();                                 // 1311
void resetLoginState();                          // 1003
void prepareLogin();                             // 2120
bool registerWindow(void* window);               // 3253
bool unregisterWindow(void* window);             // 3254

// --- Resources and formatting --------------------------------------------

// 7112: the string table of the module, loaded by name at first use.
class ResourceModule {
public:
    virtual ~ResourceModule() = default;
    virtual std::optional<std::string> loadString(int id) const = 0;
};
const ResourceModule* resourceModule();

// 2142: a printf-style template over typed values. Each conversion is matched
// against the next value; a conversion without a value of its kind is printed
// as it stands. The result holds at most `limit` - 1 bytes.
std::string format(std::string_view templ, std::span<const AlmValue> values, std::size_t limit);

// 2102: the start-up text of the planner's own back end ("<name> <version>;
// data folder <folder>") into `buffer`; 0 when it does not fit.
int startupText(int reserved1, int reserved2, char* buffer, int size);
// --- Brackets --------------------------------------------------------------

// 2110/2112: the calling thread's depth of open read and write brackets. A
// bracket is begun here before the back end opens it and ended here after the
// back end closed it, so a thread can tell whether it is inside one. Ending at
// depth 0 stays at 0. Both answer the depth reached.
int enterBracket();  // 2110
int leaveBracket();  // 2112
int bracketDepth();

// What tests read to see that every step was undone.
struct State {
    int startCount = 0;
    int apiDepth = 0;
    int loginResets = 0;
    int loginPreparations = 0;
    std::size_t windows = 0;
    bool hookRegistered = false;
};
State state();

namespace testing {
// Makes the operation of `ordinal` fail until cleared (2100, 2106, 3253, 7112).
void setFault(int ordinal, bool fail);
void clearFaults();
}  // namespace testing

}  // namespace almutil
