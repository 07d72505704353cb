#pragma once

#include <functional>
#include <memory>

#include "device/glyphon/GlyphonClient.h"
#include "platform/ui/framework/Dialog.h"

class DialogHost;
class QListWidget;

// The ink types Glyphon keeps: a list by description, the selected type's
// name, default application and archive setting, and buttons to add, edit
// and remove types. Every change goes to Glyphon at once; OK and Cancel only
// close the dialog.
class CInkTypesDlg : public zoq::platform::ui::Dialog {
public:
    // Runs the type editing dialog owned by `parent` on `type`, or on a new
    // type when it is null; answers IDOK or IDCANCEL.
    using EditType = std::function<int(std::shared_ptr<glyphon::IInkTypes> types,
                                       std::shared_ptr<glyphon::IInkType> type, QWidget* parent)>;

    CInkTypesDlg(DialogHost& host, std::shared_ptr<glyphon::IApplication> application,
                 EditType editType, QWidget* parent = nullptr);

    bool onInitDialog() override;

    void addType();
    void editType();
    void removeType();

private:
    // Fills the list from the collection, selects the entry of type index
    // `select` (else the first) and shows it.
    void fillList(int select);
    void fillEntries(int select);
    void showSelection();
    void enableControls(bool selected);
    int selectedIndex() const;
    std::shared_ptr<glyphon::IInkType> item(int index) const;

    DialogHost& host_;
    std::shared_ptr<glyphon::IApplication> application_;
    std::shared_ptr<glyphon::IInkTypes> types_;
    EditType editType_;
    QListWidget* list_ = nullptr;
};
