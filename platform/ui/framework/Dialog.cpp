/*
 * Runs template-based dialogs, modal or modeless. Loading builds the controls once and routes
 * their signals and focus changes into notify(), which treats a click as OK, Cancel or a command
 * and then calls the handlers registered for that control and code. doModal() and createModeless()
 * both load first and then call onInitDialog(). endDialog() leaves its code in ended_ and result_,
 * from which doModal() answers, whether the end came during initialisation, from a script or from
 * the user.
 */
#include "platform/ui/framework/Dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DataExchange.h"
#include "platform/ui/framework/DialogTemplate.h"
#include "platform/ui/framework/Guard.h"
#include "platform/ui/framework/UiScript.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CLASS(Dialog, Window)

Dialog::Dialog(int templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) {}

Dialog::~Dialog() = default;

// Only the first successful call loads, so a template root must be set before it. After a failure
// form_ is still null, and the next call tries again.
bool Dialog::loadTemplate() {
    if (form_ != nullptr) {
        return true;
    }
    form_ = loadDialogTemplate(templateId_, this, templateRoot_);
    if (form_ == nullptr) {
        return false;
    }
    auto* layout = new QVBoxLayout(this);  // owned by the dialog
    // The platform style's margins, so that no text or control of a template
    // touches the dialog's frame.
    const QStyle* look = style();
    layout->setContentsMargins(look->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this),
                               look->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, this),
                               look->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, this),
                               look->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, this));
    layout->addWidget(form_);
    setWindowTitle(form_->windowTitle());
    // The dialog is both the context of the connections and the focus filter, as focus changes
    // arrive as events in eventFilter() and not as signals.
    connectControls(
        form_, this, [this](int id, Notify code) { notify(id, code); }, this);
    return true;
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            notify(controlIdOf(widget),
                   event->type() == QEvent::FocusIn ? Notify::SetFocus : Notify::KillFocus);
        }
    }
    // The event is only observed; the base class's answer lets it go on to the control.
    return QDialog::eventFilter(watched, event);
}

void Dialog::notify(int controlId, Notify code) {
    if (code == Notify::Clicked) {
        // A button's id is a command of the dialog; OK and Cancel end it.
        runGuarded("dialog button", [&] {
            if (controlId == IDOK) {
                onOK();
            } else if (controlId == IDCANCEL) {
                onCancel();
            } else {
                onCmdMsg(unsigned(controlId), nullptr);
            }
        });
    }
    // Handlers for a button's click run after onOK(), onCancel() or the command, even when that
    // has ended the dialog.
    auto it = handlers_.find({controlId, code});
    if (it == handlers_.end()) {
        return;
    }
    // Handlers run in the order they were registered. One must not register another for the same
    // control and code from here, as that could reallocate the vector being walked.
    for (const auto& handler : it->second) {
        runGuarded("dialog notification", handler);
    }
}

void Dialog::onNotify(int controlId, Notify code, std::function<void()> handler) {
    handlers_[{controlId, code}].push_back(std::move(handler));
}

int Dialog::doModal() {
    if (!loadTemplate()) {
        return -1;
    }
    // Reset on each run, so that a dialog shown again does not answer with its previous end code.
    ended_ = false;
    result_ = IDCANCEL;
    bool initialised = false;
    runGuarded("dialog initialisation", [&] {
        onInitDialog();
        // Reached only when onInitDialog() returns normally; otherwise the dialog is not shown and
        // counts as cancelled.
        initialised = true;
    });
    if (!initialised) {
        return IDCANCEL;
    }
    if (ended_) {
        return result_;  // the initialisation ended it
    }
    // With a script current, exec() is not entered. No actions for this template, or actions that
    // do not end the dialog, give IDCANCEL.
    if (UiScript* script = UiScript::current()) {
        auto actions = script->takeDialog(templateId_);
        if (actions) {
            runGuarded("scripted dialog", [&] { (*actions)(*this); });
        }
        return ended_ ? result_ : IDCANCEL;
    }
    QDialog::exec();
    return ended_ ? result_ : IDCANCEL;
}

bool Dialog::createModeless(QWidget* parent, bool child) {
    if (!loadTemplate()) {
        return false;
    }
    // A QDialog is a window by default; Qt::Widget is what embeds it in the parent as a page.
    setParent(parent, child ? Qt::Widget : Qt::Dialog);
    bool initialised = false;
    runGuarded("dialog initialisation", [&] {
        onInitDialog();
        initialised = true;
    });
    return initialised;
}

// The code is stored before done() because during initialisation no exec() loop is running yet:
// ended_ then tells doModal() not to start one.
void Dialog::endDialog(int code) {
    ended_ = true;
    result_ = code;
    QDialog::done(code);
}

bool Dialog::onInitDialog() {
    updateData(false);
    return true;
}

// When validation fails the dialog stays open, with the focus on the rejected control.
void Dialog::onOK() {
    if (updateData(true)) {
        endDialog(IDOK);
    }
}

void Dialog::onCancel() {
    endDialog(IDCANCEL);
}

// Qt calls this for Escape and for closing the window, so both take the same path as the Cancel
// button. onCancel() ends through done(), which does not come back here.
void Dialog::reject() {
    runGuarded("dialog cancel", [&] { onCancel(); });
}

void Dialog::doDataExchange(DataExchange&) {}

// Needs a loaded template: while form_ is null, looking up a field's control throws
// std::logic_error.
bool Dialog::updateData(bool saveAndValidate) {
    DataExchange dx(form_, saveAndValidate);
    return dx.run([&] { doDataExchange(dx); });
}

QWidget* Dialog::control(int id) const {
    return findControl(form_, id);
}

void Dialog::clickButton(int id) {
    if (auto* button = control<QAbstractButton>(id); button != nullptr && button->isEnabled()) {
        button->click();
    }
}

void Dialog::setControlText(int id, std::string_view text) {
    const QString value = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (auto* edit = control<QLineEdit>(id)) {
        edit->setText(value);
    } else if (auto* combo = control<QComboBox>(id)) {
        combo->setCurrentText(value);
    }
}

// setChecked() does not emit clicked, so this sends no command and runs no Clicked handler, unlike
// clickButton().
void Dialog::setChecked(int id, bool checked) {
    if (auto* button = control<QAbstractButton>(id)) {
        button->setChecked(checked);
    }
}

}  // namespace zoq::platform::ui
