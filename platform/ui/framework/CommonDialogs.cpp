#include "platform/ui/framework/CommonDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <vector>

#include "platform/ui/framework/UiScript.h"

namespace zoq::platform::ui {

namespace {
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The answer a dismissed box gives: the "no" or "cancel" side where there is one.
int dismissedAnswer(unsigned buttons) {
    switch (buttons) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        default:
            return IDOK;
    }
}
}  // namespace

int messageBox(std::string_view text, unsigned type, std::string_view caption, QWidget* owner) {
    const unsigned buttons = type & 0xF;
    if (UiScript* script = UiScript::current()) {
        return script->takeMessageBox(text).value_or(dismissedAnswer(buttons));
    }
    QMessageBox box(owner != nullptr ? owner : QApplication::activeWindow());
    box.setText(qs(text));
    box.setWindowTitle(caption.empty() ? QApplication::applicationDisplayName() : qs(caption));
    switch (type & 0xF0) {
        case MB_ICONSTOP:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    switch (buttons) {
        case MB_OKCANCEL:
            choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNOCANCEL:
            choices = {{QMessageBox::Yes, IDYES},
                       {QMessageBox::No, IDNO},
                       {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNO:
            choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
            break;
        default:
            choices = {{QMessageBox::Ok, IDOK}};
            break;
    }
    QMessageBox::StandardButtons standard;
    for (const Choice& choice : choices) {
        standard |= choice.button;
    }
    box.setStandardButtons(standard);
    const std::size_t defaultIndex = (type & MB_DEFBUTTON2) != 0 && choices.size() > 1 ? 1 : 0;
    box.setDefaultButton(choices[defaultIndex].button);
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const Choice& choice : choices) {
        if (choice.button == pressed) {
            return choice.answer;
        }
    }
    return dismissedAnswer(buttons);
}

std::string qtFileFilter(std::string_view windowsFilter) {
    std::vector<std::string_view> parts;
    while (!windowsFilter.empty()) {
        const std::size_t bar = windowsFilter.find('|');
        parts.push_back(windowsFilter.substr(0, bar));
        if (bar == std::string_view::npos) {
            break;
        }
        windowsFilter.remove_prefix(bar + 1);
    }
    std::string out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string_view description = parts[i];
        std::string patterns(parts[i + 1]);
        if (description.empty() && patterns.empty()) {
            break;  // the closing "||"
        }
        // Qt separates patterns by blanks where Windows uses ';'.
        for (char& c : patterns) {
            c = c == ';' ? ' ' : c;
        }
        if (!out.empty()) {
            out += ";;";
        }
        out += description;
        if (description.find('(') == std::string_view::npos) {
            out += " (" + patterns + ")";
        }
    }
    return out;
}

std::optional<std::string> fileDialog(const FileDialogRequest& request, QWidget* owner) {
    return fileDialogResult(request, owner).path;
}

FileDialogResult fileDialogResult(const FileDialogRequest& request, QWidget* owner) {
    if (UiScript* script = UiScript::current()) {
        return script->takeFileDialog(request).value_or(FileDialogResult{});
    }
    const QString path =
        request.open ? QFileDialog::getOpenFileName(owner, qs(request.title), qs(request.fileName),
                                                    qs(request.filter))
                     : QFileDialog::getSaveFileName(owner, qs(request.title), qs(request.fileName),
                                                    qs(request.filter));
    if (path.isEmpty()) {
        return {std::nullopt, 0};
    }
    return {path.toStdString(), 0};
}

std::optional<QColor> colorDialog(QColor initial, QWidget* owner) {
    if (UiScript* script = UiScript::current()) {
        return script->takeColor().value_or(std::nullopt);
    }
    const QColor color = QColorDialog::getColor(initial, owner);
    if (!color.isValid()) {
        return std::nullopt;
    }
    return color;
}

namespace {
std::function<void(unsigned)>& beepHook() {
    static std::function<void(unsigned)> hook;
    return hook;
}
}  // namespace

void messageBeep(unsigned type) {
    if (beepHook()) {
        beepHook()(type);
        return;
    }
    QApplication::beep();
}

void setBeepHookForTesting(std::function<void(unsigned)> hook) {
    beepHook() = std::move(hook);
}

}  // namespace zoq::platform::ui
