#include "quenby/app/SystemError.h"

#include <cstring>

#include "platform/com/HResult.h"
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/receiver/UploadReceiver.h"

std::string SystemErrorText(std::int64_t code) {
    if (code < 0 && code >= INT32_MIN) {
        return zoq::platform::com::hresultMessage(static_cast<zoq::platform::com::HRESULT>(code));
    }
    if (code == kErrorTimeout) {
        // Only the receiver reports it: a session whose notepad fell silent.
        return "The upload from the notepad stopped before it was complete: nothing more "
               "arrived from the notepad in time. Check that the notepad is connected and "
               "switched on, then send the pages again.";
    }
    if (code > 0 && code < 4096) {
        // The description, not strerror's: it does not change with the locale.
        if (const char* text = strerrordesc_np(static_cast<int>(code))) {
            return text;
        }
    }
    return "Error code " + std::to_string(code) + ".";
}

std::string StartFailureText(const std::string& commandLine, int error) {
    std::string text =
        SubstitutePercentOne(LoadResourceString(quenby::ids::kStartFailed), commandLine);
    return text + "\n" +
           (error != 0 ? SystemErrorText(error) : "The command line names no program to start.");
}

std::string WithReason(std::string text, std::int64_t code) {
    if (code != 0) {
        text += "\n\n" + SystemErrorText(code);
    }
    return text;
}
