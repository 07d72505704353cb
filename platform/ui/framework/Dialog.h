#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/framework/DialogTemplate.h"
#include "platform/ui/framework/Window.h"

// A dialog from a dialog template. doModal() loads the template, runs
// onInitDialog() (which moves the members into the controls) and answers the
// end code: IDOK when OK passed validation, IDCANCEL, or any code handed to
// endDialog(). A button with a control id sends that id as a command to the
// dialog; other control notifications reach handlers by control id. Under a
// UiScript the dialog is answered by the script instead of a user.
namespace zoq::platform::ui {

class DataExchange;

class Dialog : public QDialog, public Window {
    ZOQ_UI_DECLARE_CLASS(Dialog)

public:
    explicit Dialog(int templateId, QWidget* parent = nullptr);
    ~Dialog() override;

    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create
    int templateId() const { return templateId_; }
    // Where the template is looked up (":" unless a plug-in sets its own root).
    void setTemplateRoot(const QString& root) { templateRoot_ = root; }

    // The end code; -1 when the template is missing.
    int doModal();
    // A modeless dialog from the template: a child window of `parent` (a page
    // inside another dialog) or, with `child` false, a window of its own. It is
    // initialised but not shown. Qt deletes a child with its parent: owners
    // that outlive the parent hold it by QPointer.
    bool createModeless(QWidget* parent, bool child = true);
    void endDialog(int code);

    virtual bool onInitDialog();
    virtual void onOK();      // saves and validates, then ends with IDOK
    virtual void onCancel();  // ends with IDCANCEL
    virtual void doDataExchange(DataExchange& dx);
    bool updateData(bool saveAndValidate = true);

    QWidget* control(int id) const;
    template <class T>
    T* control(int id) const {
        return qobject_cast<T*>(control(id));
    }

    void onNotify(int controlId, Notify code, std::function<void()> handler);

    // For scripts: presses a button as a user would (enabled buttons only).
    void clickButton(int id);
    void setControlText(int id, std::string_view text);
    void setChecked(int id, bool checked);
    bool isEnded() const { return ended_; }

    // Loads the template now (doModal does it itself).
    bool loadTemplate();

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void notify(int controlId, Notify code);

    int templateId_;
    QString templateRoot_ = QStringLiteral(":");
    QWidget* form_ = nullptr;
    bool ended_ = false;
    int result_ = 0;
    std::map<std::pair<int, Notify>, std::vector<std::function<void()>>> handlers_;
};

}  // namespace zoq::platform::ui
