#include "platform/ui/framework/QtPrompter.h"

#include "platform/ui/framework/CommonDialogs.h"

namespace zoq::platform::ui {

PromptAnswer QtPrompter::ask(const PromptRequest& request) {
    unsigned type = MB_OK;
    switch (request.buttons) {
        case PromptButtons::Ok:
            type = MB_OK;
            break;
        case PromptButtons::OkCancel:
            type = MB_OKCANCEL;
            break;
        case PromptButtons::YesNo:
            type = MB_YESNO;
            break;
        case PromptButtons::YesNoCancel:
            type = MB_YESNOCANCEL;
            break;
    }
    switch (request.icon) {
        case PromptIcon::None:
            break;
        case PromptIcon::Information:
            type |= MB_ICONINFORMATION;
            break;
        case PromptIcon::Question:
            type |= MB_ICONQUESTION;
            break;
        case PromptIcon::Warning:
            type |= MB_ICONEXCLAMATION;
            break;
        case PromptIcon::Error:
            type |= MB_ICONSTOP;
            break;
    }
    switch (messageBox(request.text, type, request.caption)) {
        case IDYES:
            return PromptAnswer::Yes;
        case IDNO:
            return PromptAnswer::No;
        case IDCANCEL:
            return PromptAnswer::Cancel;
        default:
            return PromptAnswer::Ok;
    }
}

void installQtPrompter() {
    static QtPrompter prompter;
    zoq::platform::setPrompter(&prompter);
}

}  // namespace zoq::platform::ui
