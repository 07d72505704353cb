#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <list>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almutil/AlmUtil.h"

namespace almapi {
namespace {

constexpr std::size_t kMessageLimit = 1024;

// The number that _AlmAPI_OnError reported last; its text heads each message.
int gLastReported = 0;

struct UiCallbackNode {
    pid_t processKey;
    AlmMessageCallback callback;
};
// Lives only for one AlmAPIUIHandleError call; unlocked by contract.
std::list<UiCallbackNode> gUiCallbacks;

AlmMessageCallback processUiCallback() {
    const pid_t self = getpid();
    for (const UiCallbackNode& node : gUiCallbacks) {
        if (node.processKey == self) {
            return node.callback;
        }
    }
    return nullptr;
}

std::string composeMessage(int messageId, std::span<const AlmValue> values) {
    const std::string text = almutil::errorText(gLastReported);
    std::optional<std::string> loaded;
    if (const almutil::ResourceModule* module = almutil::resourceModule()) {
        loaded = module->loadString(messageId);
    }
    std::string body;
    if (loaded) {
        if (loaded->size() > kMessageLimit - 1) {
            loaded->resize(kMessageLimit - 1);
        }
        body = " " + text + " " + *loaded;
    } else {
        body = text + " Error in Current Operation";
    }
    if (const auto tilde = body.find('~'); tilde != std::string::npos) {
        body.resize(tilde);
    }
    const std::string prefix = "(" + std::to_string(messageId) + ") ";
    if (prefix.size() >= kMessageLimit) {
        return prefix.substr(0, kMessageLimit - 1);
    }
    // The body is a template over the error's values; only the checked
    // formatter runs it, so a wrong conversion cannot read past them.
    return prefix + almutil::format(body, values, kMessageLimit - prefix.size());
}

void showNoSession(const char* text) {
    prompt(text, "Almanor API", ALMAPI_MB_OK);
}

}  // namespace

int outputRoutine(void* window, int /*word*/, const char* caption, int messageId, unsigned type,
                  std::span<const AlmValue> values) {
    // Called back by almutil: nothing may escape into it.
    try {
        const char* title = caption != nullptr && *caption != '\0' ? caption : "API";
        const std::string message = composeMessage(messageId, values);
        AlmMessageCallback messageCallback = nullptr;
        {
            std::lock_guard lock(libraryLock());
            if (AlmSession* session = processSession()) {
                if (session->messageBuffer != nullptr && session->messageBufferSize > 0) {
                    const std::size_t n = std::min(
                        message.size(), static_cast<std::size_t>(session->messageBufferSize - 1));
                    std::memcpy(session->messageBuffer, message.data(), n);
                    session->messageBuffer[n] = '\0';
                    return 1;
                }
                messageCallback = session->messageCallback;
            }
        }
        if (AlmMessageCallback ui = processUiCallback()) {
            return ui(window, message.c_str(), title, type);
        }
        if (messageCallback != nullptr) {
            return messageCallback(window, message.c_str(), title, type);
        }
        return prompt(message.c_str(), title, type);
    } catch (...) {
        return 0;
    }
}

}  // namespace almapi

using namespace almapi;

extern "C" int _AlmAPI_OnError(ALMWND window, int reason) {
    // Also almutil's error hook: nothing may escape into it.
    try {
        if (reason == 0) {
            prompt("Invalid call to ErrorHandler without establishing a session", "Almanor API",
                   ALMAPI_MB_OK);
            return 1;
        }
        const std::optional<CAlmException> pending = almutil::pendingError();
        if (!pending) {
            return 0;
        }
        gLastReported = pending->number();
        char caption[40];
        std::snprintf(caption, sizeof caption, "API Error %s", pending->source().c_str());
        outputRoutine(window, 0, caption, pending->number(), ALMAPI_MB_ICONINFORMATION, {});
    } catch (...) {
    }
    return 0;
}

extern "C" void AlmAPIUIHandleError(HALMSESSION session, ALMWND window,
                                    AlmMessageCallback callback) {
    bool known = false;
    {
        std::lock_guard lock(libraryLock());
        known = isProcessSession(session);
        if (known) {
            // Messages are shown again from now on.
            session->messageBuffer = nullptr;
            session->messageBufferSize = 0;
        }
    }
    if (!known) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "\nCall to AlmAPIUIHandleError Before Establishing a Session\n - This "
                      "functions had Error %ld",
                      static_cast<long>(static_cast<int32_t>(AlmAPIGetErrorCode())));
        showNoSession(text);
        return;
    }
    std::list<UiCallbackNode>::iterator node = gUiCallbacks.end();
    if (callback != nullptr) {
        node = gUiCallbacks.insert(gUiCallbacks.begin(), UiCallbackNode{getpid(), callback});
    }
    try {
        almutil::reportPending(window, 0, &outputRoutine);
    } catch (...) {
        if (node != gUiCallbacks.end()) {
            gUiCallbacks.erase(node);
        }
        throw;
    }
    if (node != gUiCallbacks.end()) {
        gUiCallbacks.erase(node);
    }
}

extern "C" void AlmAPIUIHandleErrorAlt(HALMSESSION session, char* buffer, int32_t size) {
    ALMWND window = nullptr;
    {
        std::lock_guard lock(libraryLock());
        if (!isProcessSession(session)) {
            session = nullptr;
        } else {
            session->messageBuffer = buffer;
            session->messageBufferSize = size;
            window = session->window;
        }
    }
    if (session == nullptr) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "\nCall to AlmAPIUIHandleError Before Establishing a Session\n - This "
                      "functions had Error %ld",
                      static_cast<long>(static_cast<int32_t>(AlmAPIGetErrorCode())));
        showNoSession(text);
        return;
    }
    almutil::reportPending(window, 0, &outputRoutine);
}

extern "C" uint32_t AlmAPIGetErrorCode(void) {
    std::optional<CAlmException> pending = almutil::pendingError();
    if (!pending) {
        return 0;
    }
    pending->setCaught(false);
    const uint32_t number = static_cast<uint32_t>(pending->number());
    return 0x00630000u | number | (number != 0 ? 0x80000000u : 0u);
}
