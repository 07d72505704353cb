#include "almanor/almapi32/AlmSession.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "almanor/almapi32/AlmVersion.h"
#include "almanor/almutil/AlmUtil.h"
#include "platform/log/Log.h"
#include "platform/resources/Prompter.h"

namespace almapi {
namespace {

constexpr zoq::platform::log::Category kLog{"zoq.almanor.session"};

std::list<std::unique_ptr<AlmSession>>& sessions() {
    static std::list<std::unique_ptr<AlmSession>> list;
    return list;
}

// Copies of almutil's strings 1, 10003 and 9, held while a session lives.
struct SessionStrings {
    std::optional<std::string> first, second, third;
};
SessionStrings& strings() {
    static SessionStrings s;
    return s;
}

std::atomic<bool> gFailSessionAllocation{false};

// Library start: the debug line with the loading thread's id.
const bool gLoaded = [] {
    char line[64];
    std::snprintf(line, sizeof line, "AlmAPI loaded, thread id: %lx",
                  static_cast<unsigned long>(gettid()));
    debugLog(line);
    return true;
}();

bool loadStrings() {
    const almutil::ResourceModule* module = almutil::resourceModule();
    const int ids[] = {1, 10003, 9};
    std::optional<std::string>* slots[] = {&strings().first, &strings().second, &strings().third};
    for (int i = 0; i < 3; ++i) {
        std::optional<std::string> text =
            module != nullptr ? module->loadString(ids[i]) : std::nullopt;
        if (!text) {
            almutil::setError(41, {static_cast<long long>(ids[i])});
            return false;
        }
        // Strings load into a 512-byte buffer.
        if (text->size() > 511) {
            text->resize(511);
        }
        *slots[i] = std::move(text);
    }
    return true;
}

void freeStrings() {
    strings() = SessionStrings{};
}

// The steps of AlmAPIInit that have run, so a failure undoes exactly those.
enum Step {
    kNone,
    kEntered,  // 1312
    kStarted,  // 2100
    kStrings,
    kAllocated,
    kHooked,    // 2106
    kWindow,    // 3253 (flag 2)
    kBackend,   // 1100
    kLoggedIn,  // 2101/2111
    kCache,     // 3112
};

void undo(Step done, AlmSession* session, std::unique_ptr<AlmSession>& owned, ALMWND window,
          ALMINSTANCE instance, int32_t flags) {
    if (done >= kCache && session != nullptr) {
        almback::AlmLogin::closeDirectoryCache(session->directoryCache);
    }
    if (done >= kLoggedIn) {
        almback::AlmLogin::logout(window);
    }
    if (done >= kBackend) {
        almback::AlmLogin::stop();
    }
    if (done >= kWindow && (flags & ALMAPI_INIT_REGISTER_WINDOW) != 0) {
        almutil::unregisterWindow(window);
    }
    if (done >= kHooked) {
        almutil::setErrorHook(window, nullptr);
    }
    owned.reset();
    if (done >= kStrings) {
        freeStrings();
    }
    if (done >= kStarted) {
        almutil::shutdown(instance);
    }
    if (done >= kEntered) {
        almutil::leaveApi();
    }
}

bool accessStringRefused(const char* access) {
    return access == nullptr || reinterpret_cast<intptr_t>(access) == -1;
}

}  // namespace

std::recursive_mutex& libraryLock() {
    static std::recursive_mutex lock;
    return lock;
}

AlmSession* processSession() {
    const pid_t self = getpid();
    for (const auto& s : sessions()) {
        if (s->processKey == self) {
            return s.get();
        }
    }
    return nullptr;
}

bool isProcessSession(const AlmSession* session) {
    return session != nullptr && session == processSession();
}

void reportCaught(const CAlmException& e) {
    if (almutil::reportAtOnce()) {
        e.report();
    }
}

int prompt(const char* text, const char* caption, unsigned type) {
    namespace zp = zoq::platform;
    // The library shows only OK boxes, with or without the information icon.
    const zp::PromptIcon icon = (type & 0xF0) == ALMAPI_MB_ICONINFORMATION
                                    ? zp::PromptIcon::Information
                                    : zp::PromptIcon::None;
    zp::prompt(zp::PromptRequest{text != nullptr ? text : "", caption != nullptr ? caption : "",
                                 zp::PromptButtons::Ok, icon});
    return 1;  // OK
}

// For developers who ask for it with the logging rules
// (QT_LOGGING_RULES="zoq.almanor.session.debug=true").
void debugLog(const std::string& line) {
    zoq::platform::log::debug(kLog, line);
}

bool loadSessionStrings() {
    return loadStrings();
}

void freeSessionStrings() {
    freeStrings();
}

void addSession(std::unique_ptr<AlmSession> session) {
    sessions().push_back(std::move(session));
}

std::unique_ptr<AlmSession> takeSession(const AlmSession* session) {
    auto& list = sessions();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == session) {
            std::unique_ptr<AlmSession> owned = std::move(*it);
            list.erase(it);
            return owned;
        }
    }
    return nullptr;
}

namespace testing {
void failSessionAllocation(bool fail) {
    gFailSessionAllocation.store(fail);
}
}  // namespace testing

}  // namespace almapi

using namespace almapi;

extern "C" HALMSESSION AlmAPIInit(ALMWND window, ALMINSTANCE instance, int32_t resourceWord,
                                  AlmMessageCallback messageCallback, int32_t backendWord,
                                  const char* access, void* credentials, int32_t flags,
                                  int32_t* error) {
    std::lock_guard lock(libraryLock());
    if (error != nullptr) {
        *error = 0;
    }
    if (AlmSession* existing = processSession()) {
        ++existing->referenceCount;
        return existing;
    }
    // No window system: the focus window and the window's instance are null.
    Step done = kNone;
    std::unique_ptr<AlmSession> owned;
    AlmSession* session = nullptr;
    auto fail = [&](int32_t failure) -> HALMSESSION {
        undo(done, session, owned, window, instance, flags);
        if (error != nullptr) {
            *error = failure;
        }
        return nullptr;
    };
    try {
        almutil::enterApi();
        done = kEntered;
        if (!almutil::startup(resourceWord, instance)) {
            return fail(-6);
        }
        done = kStarted;
        if (!loadStrings()) {
            done = kStrings;
            return fail(0);
        }
        done = kStrings;
        try {
            if (gFailSessionAllocation.exchange(false)) {
                throw std::bad_alloc();
            }
            owned = std::make_unique<AlmSession>();
        } catch (const std::bad_alloc&) {
            return fail(-5);
        }
        session = owned.get();
        done = kAllocated;
        session->instance = instance;
        session->resourceWord = resourceWord;
        session->window = window;
        session->processKey = getpid();
        session->referenceCount = 1;
        session->messageCallback = messageCallback;
        session->flags = flags;
        if (!almutil::setErrorHook(window, &_AlmAPI_OnError)) {
            return fail(-4);
        }
        done = kHooked;
        if (accessStringRefused(access)) {
            return fail(-3);
        }
        const bool plainLogin = almback::AlmLogin::capability(6) != 0;
        if (!plainLogin && access[0] == '\0') {
            return fail(-3);
        }
        if (almback::AlmLogin::capability(3) != 0) {
            const VersionText version =
                readVersion("QOLVAR32.DLL", "\\StringFileInfo\\040904E4\\FileVersion");
            if (version.status == VersionText::kNoResource) {
                return fail(-1);
            }
            if (version.status == VersionText::kQueryFailed) {
                return fail(version.systemError);
            }
            // Bytewise on the first two characters: 4.x and lower pass.
            if (std::strncmp(version.text.c_str(), "4.", 2) > 0) {
                return fail(-2);
            }
        }
        if ((flags & ALMAPI_INIT_REGISTER_WINDOW) != 0 && !almutil::registerWindow(window)) {
            return fail(-7);
        }
        done = kWindow;
        if (almback::AlmLogin::start() == 0) {
            return fail(-8);
        }
        done = kBackend;
        const int loginFlags = (flags & ALMAPI_INIT_LOGIN1) | (flags & ALMAPI_INIT_LOGIN8) | 0x40;
        almutil::resetLoginState();
        almutil::prepareLogin();
        const int login = plainLogin ? almback::AlmLogin::loginPlain(window, 0)
                                     : almback::AlmLogin::login(window, backendWord, access,
                                                                credentials, loginFlags);
        done = kLoggedIn;
        if (login == 0) {
            return fail(almutil::lastErrorNumber());
        }
        if ((flags & ALMAPI_INIT_STRICT) != 0 && login != 1) {
            return fail(-9);
        }
        const int handle = almback::AlmLogin::loginHandle(window, &session->backendHandle);
        if (handle == 0 || ((flags & ALMAPI_INIT_STRICT) != 0 && handle != 1)) {
            return fail(almutil::lastErrorNumber());
        }
        session->directoryCache = almback::AlmLogin::openDirectoryCache(session->backendHandle);
        if (session->directoryCache == nullptr) {
            return fail(almutil::lastErrorNumber());
        }
        done = kCache;
        session->auxiliary = almback::kNoHandle;
        sessions().push_back(std::move(owned));
        return session;
    } catch (const CAlmException& e) {
        // A back-end step that throws fails like one that answers failure.
        return fail(e.number());
    }
}

extern "C" int AlmAPITerm(HALMSESSION handle) {
    std::lock_guard lock(libraryLock());
    AlmSession* session = processSession();
    if (session == nullptr) {
        return 1;
    }
    if (handle != session) {
        return 0;
    }
    if (--session->referenceCount != 0) {
        return 1;
    }
    auto& list = sessions();
    std::unique_ptr<AlmSession> owned;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == session) {
            owned = std::move(*it);
            list.erase(it);
            break;
        }
    }
    try {
        if (session->auxiliary != almback::kNoHandle) {
            almback::AlmLogin::releaseAuxiliary(session->auxiliary);
        }
        almback::AlmLogin::closeDirectoryCache(session->directoryCache);
        almback::AlmLogin::logout(session->window);
        almback::AlmLogin::stop();
        if ((session->flags & ALMAPI_INIT_REGISTER_WINDOW) != 0) {
            almutil::unregisterWindow(session->window);
        }
        almutil::setErrorHook(session->window, nullptr);
    } catch (CAlmException& e) {
        // The session ends whatever the back end says.
        e.setCaught(true);
    }
    const ALMINSTANCE instance = session->instance;
    owned.reset();
    freeStrings();
    almutil::shutdown(instance);
    almutil::leaveApi();
    return 1;
}
