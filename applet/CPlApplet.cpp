#include "applet/CPlApplet.h"

#include <cstdio>
#include <cstring>

#include "applet/CSlatewiseApp.h"
#include "applet/SlatewiseIds.h"
#include "platform/resources/ResourceLibrary.h"

namespace {

void copyText(char* field, std::size_t size, unsigned id) {
    const std::string text = zoq::platform::resourceString(id);
    std::snprintf(field, size, "%s", text.c_str());
}

// The record or text a message's parameter carries the address of.
template <class T>
T* recordAt(std::intptr_t parameter) {
    return reinterpret_cast<T*>(parameter);  // NOLINT(performance-no-int-to-ptr): an address
}

}  // namespace

int startPageFromText(const char* text) {
    long index = 0;
    if (text == nullptr || std::sscanf(text, "%ld", &index) != 1) {
        return 0;
    }
    return index >= 0 && index < slatewise::kPageCount ? static_cast<int>(index) : 0;
}

extern "C" long CPlApplet(void*, unsigned message, std::intptr_t lParam1, std::intptr_t lParam2) {
    CSlatewiseApp* app = CSlatewiseApp::current();
    switch (message) {
        case CPL_INIT:
        case CPL_GETCOUNT:
            return 1;
        case CPL_INQUIRE:
            if (lParam1 != 0) {
                return 1;
            }
            // Every field is dynamic: the caller asks again with CPL_NEWINQUIRE.
            std::memset(recordAt<CPLINFO>(lParam2), 0, sizeof(CPLINFO));
            return 0;
        case CPL_DBLCLK:
            if (app != nullptr && !app->activateRunningSheet()) {
                app->showPropertySheet(0);
            }
            return 0;
        case CPL_NEWINQUIRE: {
            if (lParam1 != 0) {
                return 1;
            }
            auto* info = recordAt<NEWCPLINFO>(lParam2);
            std::memset(info, 0, sizeof(NEWCPLINFO));
            info->dwSize = sizeof(NEWCPLINFO);
            info->hIcon = slatewise::kAppletIcon;
            copyText(info->szName, sizeof info->szName, slatewise::kAppletName);
            copyText(info->szInfo, sizeof info->szInfo, slatewise::kSheetCaption);
            return 0;
        }
        case CPL_STARTWPARMS:
            if (app != nullptr) {
                app->showPropertySheet(startPageFromText(recordAt<const char>(lParam2)));
            }
            return 1;
        default:
            return 0;
    }
}
