#pragma once

#include <QColor>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/framework/CommonDialogs.h"

class QPrinter;

// Scripted answers for modal user interaction in tests. While a UiScript
// exists, dialogs, message boxes, common dialogs and tracked pop-up menus take
// their answers from it in order instead of waiting for a user. What was
// shown is recorded; an interaction without a queued answer is cancelled and
// noted in unanswered().
namespace zoq::platform::ui {

class DataObject;
class Dialog;
class PrintDialog;

class UiScript {
public:
    UiScript();   // becomes the script in use
    ~UiScript();  // puts the previous one back
    UiScript(const UiScript&) = delete;
    UiScript& operator=(const UiScript&) = delete;

    static UiScript* current();

    // The dialog of `templateId` runs `actions` after its initialisation; the
    // actions set controls and press buttons (Dialog::clickButton). A dialog
    // the actions leave open ends with IDCANCEL.
    void answerDialog(int templateId, std::function<void(Dialog&)> actions);
    void answerMessageBox(int answer);
    void answerFileDialog(std::optional<std::string> path);
    // The next file dialog fails with the common dialogs' error `code`.
    void answerFileDialogError(unsigned long code);
    void answerColor(std::optional<QColor> color);
    void answerMenu(unsigned commandId);  // 0: dismissed
    // The print dialog runs `actions`, which set its fields, options controls
    // and printer, and answer IDOK or IDCANCEL.
    void answerPrint(std::function<int(PrintDialog&)> actions);
    // The page set-up dialog runs `actions`, which set the printer's page and
    // answer IDOK or IDCANCEL.
    void answerPageSetup(std::function<int(QPrinter&)> actions);
    // A drag started with doDragDrop runs `drop` on the data it offers and
    // the effects it allows, and ends with the effect `drop` answers (the
    // offscreen platform would end every drag at once with none).
    void answerDrag(std::function<int(const DataObject&, int allowedEffects)> drop);

    const std::vector<std::string>& messages() const { return messages_; }
    // The file dialogs asked for, answered or not.
    const std::vector<FileDialogRequest>& fileDialogs() const { return fileRequests_; }
    const std::vector<std::string>& unanswered() const { return unanswered_; }

    // For the framework.
    std::optional<std::function<void(Dialog&)>> takeDialog(int templateId);
    std::optional<int> takeMessageBox(std::string_view text);
    std::optional<FileDialogResult> takeFileDialog(const FileDialogRequest& request);
    std::optional<std::optional<QColor>> takeColor();
    std::optional<unsigned> takeMenu();
    std::optional<std::function<int(PrintDialog&)>> takePrint();
    std::optional<std::function<int(QPrinter&)>> takePageSetup();
    std::optional<std::function<int(const DataObject&, int)>> takeDrag();
    void noteUnanswered(std::string what) { unanswered_.push_back(std::move(what)); }

private:
    struct DialogAnswer {
        int templateId;
        std::function<void(Dialog&)> actions;
    };
    std::deque<DialogAnswer> dialogs_;
    std::deque<int> messageBoxes_;
    std::deque<FileDialogResult> files_;
    std::deque<std::optional<QColor>> colors_;
    std::deque<unsigned> menus_;
    std::deque<std::function<int(PrintDialog&)>> prints_;
    std::deque<std::function<int(QPrinter&)>> pageSetups_;
    std::deque<std::function<int(const DataObject&, int)>> drags_;
    std::vector<std::string> messages_;
    std::vector<FileDialogRequest> fileRequests_;
    std::vector<std::string> unanswered_;
    UiScript* previous_;
};

}  // namespace zoq::platform::ui
