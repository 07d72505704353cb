#include "platform/ui/framework/UiScript.h"

namespace zoq::platform::ui {

namespace {
UiScript* currentScript = nullptr;

template <class T>
std::optional<T> takeFront(std::deque<T>& queue) {
    if (queue.empty()) {
        return std::nullopt;
    }
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}
}  // namespace

UiScript::UiScript() : previous_(currentScript) {
    currentScript = this;
}
UiScript::~UiScript() {
    currentScript = previous_;
}
UiScript* UiScript::current() {
    return currentScript;
}

void UiScript::answerDialog(int templateId, std::function<void(Dialog&)> actions) {
    dialogs_.push_back({templateId, std::move(actions)});
}
void UiScript::answerMessageBox(int answer) {
    messageBoxes_.push_back(answer);
}
void UiScript::answerFileDialog(std::optional<std::string> path) {
    files_.push_back({std::move(path), 0});
}
void UiScript::answerFileDialogError(unsigned long code) {
    files_.push_back({std::nullopt, code});
}
void UiScript::answerColor(std::optional<QColor> color) {
    colors_.push_back(color);
}
void UiScript::answerMenu(unsigned commandId) {
    menus_.push_back(commandId);
}

void UiScript::answerPrint(std::function<int(PrintDialog&)> actions) {
    prints_.push_back(std::move(actions));
}

void UiScript::answerPageSetup(std::function<int(QPrinter&)> actions) {
    pageSetups_.push_back(std::move(actions));
}

std::optional<std::function<void(Dialog&)>> UiScript::takeDialog(int templateId) {
    if (dialogs_.empty() || dialogs_.front().templateId != templateId) {
        noteUnanswered("dialog " + std::to_string(templateId));
        return std::nullopt;
    }
    auto actions = std::move(dialogs_.front().actions);
    dialogs_.pop_front();
    return actions;
}

void UiScript::answerDrag(std::function<int(const DataObject&, int)> drop) {
    drags_.push_back(std::move(drop));
}

std::optional<int> UiScript::takeMessageBox(std::string_view text) {
    messages_.emplace_back(text);
    auto answer = takeFront(messageBoxes_);
    if (!answer) {
        noteUnanswered("message box: " + std::string(text));
    }
    return answer;
}

std::optional<FileDialogResult> UiScript::takeFileDialog(const FileDialogRequest& request) {
    fileRequests_.push_back(request);
    auto answer = takeFront(files_);
    if (!answer) {
        noteUnanswered("file dialog");
    }
    return answer;
}

std::optional<std::optional<QColor>> UiScript::takeColor() {
    auto answer = takeFront(colors_);
    if (!answer) {
        noteUnanswered("colour dialog");
    }
    return answer;
}

std::optional<unsigned> UiScript::takeMenu() {
    auto answer = takeFront(menus_);
    if (!answer) {
        noteUnanswered("menu");
    }
    return answer;
}

std::optional<std::function<int(PrintDialog&)>> UiScript::takePrint() {
    auto answer = takeFront(prints_);
    if (!answer) {
        noteUnanswered("print dialog");
    }
    return answer;
}

std::optional<std::function<int(QPrinter&)>> UiScript::takePageSetup() {
    auto answer = takeFront(pageSetups_);
    if (!answer) {
        noteUnanswered("page set-up dialog");
    }
    return answer;
}

std::optional<std::function<int(const DataObject&, int)>> UiScript::takeDrag() {
    auto answer = takeFront(drags_);
    if (!answer) {
        noteUnanswered("drag");
    }
    return answer;
}

}  // namespace zoq::platform::ui
