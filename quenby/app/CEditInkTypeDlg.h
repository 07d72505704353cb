#pragma once

#include <memory>
#include <string>

#include "device/glyphon/GlyphonClient.h"
#include "platform/ui/framework/Dialog.h"

class DialogHost;
namespace zoq::platform::ui {
class ListCtrl;
}

// Creates an ink type or edits one: its name, description, the two launch
// options and its applications with the default among them. Everything is
// stored through Glyphon. Changes to the applications are written at once,
// and from the first one on the dialog cannot be cancelled any more (close
// mode); description and options are written by OK. A new type is created
// the first time it is needed: on its first application, or on OK.
class CEditInkTypeDlg : public zoq::platform::ui::Dialog {
public:
    // `inkType` null: a new type.
    CEditInkTypeDlg(DialogHost& host, std::shared_ptr<glyphon::IInkTypes> inkTypes,
                    std::shared_ptr<glyphon::IInkType> inkType, QWidget* parent = nullptr);

    bool onInitDialog() override;
    void onOK() override;
    void onCancel() override;

    // True when it has just created the type (not yet saved).
    bool EnsureTypeCreated();
    void EnterCloseMode();
    void EnableApplicationButtons(bool enable);
    void ShowApplicationIcon(int entry);
    void ShowNamedApplicationIcon(const std::string& name);
    void FillApplicationList();

    // The application list's commands and notifications.
    void AddApplication();
    void EditApplication();
    void RemoveApplication();
    void SetDefaultApplication();
    void ApplicationSelectionChanged();
    bool EndLabelEdit(int entry, std::string& text);

    const std::shared_ptr<glyphon::IInkType>& inkType() const { return inkType_; }
    bool closeMode() const { return closeMode_; }
    zoq::platform::ui::ListCtrl* applicationList() const { return list_; }
    // The desktop entry's icon that 1203 shows; empty for the generic icon.
    const std::string& shownIconName() const { return iconName_; }

private:
    // The string's box; a failure's `reason` (an HRESULT) follows its text.
    int messageBox(unsigned stringId, unsigned type, glyphon::HRESULT reason = 0);
    std::string text(int id) const;
    bool isChecked(int id) const;
    // The list entry of exactly one selection, and its collection position.
    bool selectedEntry(int* entry, int* position) const;
    int findEntry(const std::string& name) const;
    std::shared_ptr<glyphon::IAppInfo> application(int position) const;
    void setDefaultShown(const std::string& name, int entry);
    void readNameAndDescription(std::string* name, std::string* description);

    DialogHost& host_;
    std::shared_ptr<glyphon::IInkTypes> inkTypes_;
    std::shared_ptr<glyphon::IInkType> inkType_;
    zoq::platform::ui::ListCtrl* list_ = nullptr;
    bool closeMode_ = false;
    std::string iconName_;
};

// Runs the dialog modally, owned by `parent`, with `host`'s modal count
// raised; IDOK or IDCANCEL.
int RunEditInkTypeDlg(DialogHost& host, std::shared_ptr<glyphon::IInkTypes> inkTypes,
                      std::shared_ptr<glyphon::IInkType> inkType, QWidget* parent);
