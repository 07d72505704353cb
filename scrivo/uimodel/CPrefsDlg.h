#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/framework/Dialog.h"
#include "scrivo/uimodel/CGradient.h"

class IPrefItem;
class QTreeWidget;
class QTreeWidgetItem;

// The preferences dialog: a tree of the pages the preference-page plug-ins
// supply, the selected page beside it under a gradient caption with its
// title. Pages check their data before the selection leaves them; OK asks
// every page to store its data and then writes the preferences once.
class CPrefsDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int templateId = 107;
    static constexpr int firstTreeId = 987;
    enum : int {
        IDC_TREE = 1000,
        IDC_APPLY = 1003,
        IDC_PAGE_FRAME = 1004,
        IDC_CAPTION = 1005,
        ID_PAGE_HELP = 5256,
    };

    explicit CPrefsDlg(QWidget* parent = nullptr);
    ~CPrefsDlg() override;

    // Adds a top-level item (not owned); before the dialog runs.
    void AddPrefItem(IPrefItem* item);
    // The item of a tree item; null for none or an unknown id.
    IPrefItem* GetPrefItem(const QTreeWidgetItem* treeItem) const;
    // Asks every item in id order to check (and with `save` store) its data,
    // stopping at the first refusal; with `save`, then writes the
    // preferences. False on a refusal or a failed write.
    bool ApplyPages(bool save);
    void SetCaptionPalette(const CGradient::Palette* palette) { palette_ = palette; }
    // How the preferences are written (the store's registry write unless a
    // test puts its own); answers success.
    void setPreferenceWriter(std::function<bool()> writer) { writer_ = std::move(writer); }

    // The tree ids in tree order (tests).
    std::vector<int> treeIds() const;
    QTreeWidget* tree() const;
    CGradient* caption() const { return caption_; }

    bool onInitDialog() override;
    void onOK() override;
    void doDataExchange(zoq::platform::ui::DataExchange& dx) override;
    bool preTranslateKey(QKeyEvent& event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Puts the shown page onto the page frame.
    void placePage();
    void BuildTree();
    void AddTreeItem(IPrefItem* item, QTreeWidgetItem* parent);
    void OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void OnPageHelp();
    void setupCaption();

    std::string captionText_;
    int nextTreeId_ = firstTreeId;
    int changed_ = 0;
    std::vector<IPrefItem*> items_;
    std::map<int, IPrefItem*> itemMap_;
    const CGradient::Palette* palette_ = nullptr;
    CGradient* caption_ = nullptr;
    std::function<bool()> writer_;
    bool reverting_ = false;
    QPointer<QWidget> page_;  // the page shown; its item owns it
};
