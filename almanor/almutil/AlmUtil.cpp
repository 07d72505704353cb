#include "almanor/almutil/AlmUtil.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace almutil {
namespace {

struct Globals {
    std::mutex mutex;
    std::optional<CAlmException> pending;
    std::vector<std::pair<int, int>> settings;  // (number, mode), newest last
    bool reportAtOnce = false;
    void* hookWindow = nullptr;
    ErrorHook hook = nullptr;
    std::set<void*> windows;
    std::set<int> faults;
    State state;
};

Globals& globals() {
    static Globals g;
    return g;
}

bool faulty(int ordinal) {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    return g.faults.count(ordinal) != 0;
}

}  // namespace

void setError(int number, std::vector<AlmValue> extras, std::string source) {
    const int mode = errorMode(number);
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    g.pending.emplace(number, std::move(extras), std::move(source), mode);
}

void raise(int number, std::vector<AlmValue> extras, std::string source) {
    setError(number, std::move(extras), std::move(source));
    throw *pendingError();
}

std::optional<CAlmException> pendingError() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    return g.pending;
}

int lastErrorNumber() {
    auto pending = pendingError();
    return pending ? pending->number() : 0;
}

void clearError() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    g.pending.reset();
}

std::string errorText(int number) {
    if (number == 0) {
        return {};
    }
    if (const ResourceModule* module = resourceModule()) {
        if (auto text = module->loadString(20000 + number)) {
            return *text;
        }
    }
    return "Error " + std::to_string(number) + ".";
}

bool reportAtOnce() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    return g.reportAtOnce;
}

void setReportAtOnce(bool on) {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    g.reportAtOnce = on;
}

int reportPending(void* window, int word, OutputRoutine routine) {
    auto pending = pendingError();
    if (!pending || routine == nullptr) {
        return 0;
    }
    const std::vector<AlmValue>& values = pending->extras();
    routine(window, word, nullptr, pending->number(), 0x40, values);
    return 1;
}

bool setErrorHook(void* window, ErrorHook hook) {
    if (hook != nullptr && faulty(2106)) {
        return false;
    }
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    g.hookWindow = hook != nullptr ? window : nullptr;
    g.hook = hook;
    g.state.hookRegistered = hook != nullptr;
    return true;
}

ErrorHook errorHook(void** window) {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    if (window != nullptr) {
        *window = g.hookWindow;
    }
    return g.hook;
}

ScopedErrorSetting::~ScopedErrorSetting() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    // Remove exactly what this object added, newest first.
    for (auto it = added_.rbegin(); it != added_.rend(); ++it) {
        auto found = std::find(g.settings.rbegin(), g.settings.rend(), *it);
        if (found != g.settings.rend()) {
            g.settings.erase(std::next(found).base());
        }
    }
}

void ScopedErrorSetting::add(int number, int mode) {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    g.settings.emplace_back(number, mode);
    added_.emplace_back(number, mode);
}

int errorMode(int number) {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    for (auto it = g.settings.rbegin(); it != g.settings.rend(); ++it) {
        if (it->first == number) {
            return it->second;
        }
    }
    return -1;
}

bool startup(int /*resourceWord*/, void* /*instance*/) {
    if (faulty(2100)) {
        return false;
    }
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    ++g.state.startCount;
    return true;
}

bool shutdown(void* /*instance*/) {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    if (g.state.startCount == 0) {
        return false;
    }
    --g.state.startCount;
    return true;
}

void enterApi() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    ++g.state.apiDepth;
}

void leaveApi() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    if (g.state.apiDepth > 0) {
        --g.state.apiDepth;
    }
}

void resetLoginState() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    ++g.state.loginResets;
}

void prepareLogin() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    ++g.state.loginPreparations;
}

bool registerWindow(void* window) {
    if (faulty(3253)) {
        return false;
    }
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    g.windows.insert(window);
    return true;
}

bool unregisterWindow(void* window) {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    return g.windows.erase(window) != 0;
}

State state() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    State s = g.state;
    s.windows = g.windows.size();
    return s;
}

bool resourceFaulty() {
    return faulty(7112);
}

namespace testing {

void setFault(int ordinal, bool fail) {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    if (fail) {
        g.faults.insert(ordinal);
    } else {
        g.faults.erase(ordinal);
    }
}

void clearFaults() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    g.faults.clear();
}

}  // namespace testing
}  // namespace almutil

namespace almutil {

int comparePrefixNoCase(const char* a, const char* b, std::size_t count) {
    return ::strncasecmp(a != nullptr ? a : "", b != nullptr ? b : "", count);
}

int comparePrefix(const char* a, const char* b, std::size_t count) {
    return std::strncmp(a != nullptr ? a : "", b != nullptr ? b : "", count);
}

}  // namespace almutil
