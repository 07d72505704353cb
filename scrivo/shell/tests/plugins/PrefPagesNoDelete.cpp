// A preference-page plug-in without "DeleteAllPrefItems": its one item makes
// a page widget that only the dialog destroys, so the host must destroy the
// dialog while this library's code is still loaded.
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "profile/prefpages/IPrefItem.h"
#include "scrivo/shell/tests/plugins/PrefTestLog.h"

namespace {

class NoDeletePage : public QWidget {
public:
    explicit NoDeletePage(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("A page no one deletes but its dialog"), this));
        notePrefCall("page made");
    }
    ~NoDeletePage() override { notePrefCall("page destroyed"); }
};

class NoDeleteItem final : public IPrefItem {
public:
    QWidget* CreatePage(QWidget* parent) override {
        return page_ != nullptr ? page_ : (page_ = new NoDeletePage(parent));
    }
    bool DestroyPage() override { return false; }
    std::string GetTitle() override { return "No Delete"; }
    bool UpdateData(bool) override { return true; }
    int GetChildCount() override { return 0; }
    IPrefItem* GetChild(int) override { return nullptr; }

private:
    QWidget* page_ = nullptr;  // the dialog's child
};

// Freed only as the library is unloaded, after the host destroyed its dialog.
std::unique_ptr<NoDeleteItem> item;

}  // namespace

extern "C" QV_PREF_PAGES_API int GetPrefItemCount() {
    return 1;
}

extern "C" QV_PREF_PAGES_API IPrefItem* CreatePrefItem(int index) {
    if (index != 0) {
        return nullptr;
    }
    // This plug-in never deletes its item while it is loaded.
    if (item == nullptr) {
        item = std::make_unique<NoDeleteItem>();
    }
    return item.get();
}
