#pragma once

#include <QPoint>
#include <optional>
#include <string>

#include "platform/ui/framework/Menu.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/shell/CTreeWnd.h"

class CScrivoDoc;
namespace zoq::platform::ui {
class DataObject;
}  // namespace zoq::platform::ui

// The folders and notebook files of the document's folder list: a click
// shows a notebook, the context menu saves, removes, renames or puts a folder
// on the notepad's folder menu, and pages dropped on a notebook are filed
// into it.
class CFolderTreeWnd : public CQVTreeWnd, public FolderListListener {
    ZOQ_UI_DECLARE_CLASS(CFolderTreeWnd)

public:
    static constexpr unsigned kContextMenu = 287;
    static constexpr unsigned kDropMenu = 276;
    static constexpr unsigned kMoveCommand = 32927;
    static constexpr unsigned kCopyCommand = 32930;
    static constexpr unsigned kSaveCommand = 57603;
    static constexpr unsigned kRemoveCommand = 32787;
    static constexpr unsigned kRenameCommand = 32788;
    static constexpr unsigned kDeviceMenuCommand = 33034;
    static constexpr unsigned kShowFolderCommand = 33035;
    static constexpr unsigned kDropFailedMessage = 7019;
    static constexpr unsigned kLivePadSource = 2556;

    ~CFolderTreeWnd() override;

    bool create(QWidget* parent, int controlId, zoq::platform::ui::CreateContext* context) override;
    // The context's document must be the program's document.
    bool AttachDocument(QWidget* parent, int controlId,
                        zoq::platform::ui::CreateContext* context) override;
    bool fill() override;
    void entityActivated(const Lumora::Handle<UIEntity>& entity) override;
    // Commands of the tree's menus it does not handle go on to the main window.
    bool onCmdMsg(unsigned id, zoq::platform::ui::CmdUI* ui) override;

    // The context menu at a point of the viewport.
    void OnContextMenu(QPoint viewportPosition);
    // Sets the items of the notebook menu for the active notebook.
    void SetMenuState(zoq::platform::ui::Menu& menu);
    void OnPutOnDeviceMenu();

    // Drops, at a point of the viewport. `keys` holds the MK_ flags now;
    // `dragKeys` those at drag enter.
    int OnDragOver(const zoq::platform::ui::DataObject& data, unsigned keys, QPoint point);
    bool OnDrop(const zoq::platform::ui::DataObject& data, int effect, QPoint point);
    void SetDragKeys(unsigned keys) { dragKeys_ = keys; }
    // The menu a right-drag ends with (its first pop-up): move, the default,
    // and copy; pages of a pad are only copied. Empty without the resource.
    static std::optional<zoq::platform::ui::Menu> DropMenu(
        const zoq::platform::ui::DataObject& data);

    void folderAdded(const Lumora::Handle<ScrivelloFolder>&) override { refresh(); }
    void folderRemoved(const Lumora::Handle<ScrivelloFolder>&) override { refresh(); }
    void folderRenamed(const Lumora::Handle<ScrivelloFolder>&, const std::string&) override {
        refresh();
    }
    void fileAdded(const Lumora::Handle<ScrivelloFolder>&) override { refresh(); }
    void fileRemoved(const Lumora::Handle<ScrivelloFolder>&) override { refresh(); }
    void itemChanged(const Lumora::Handle<ScrivelloFolder>&, const std::string&) override {
        refresh();
    }
    void activeItemChanged(const Lumora::Handle<DataModelItem>&) override { refresh(); }

protected:
    void OnItemClicked(QTreeWidgetItem* item) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The notebook an item names, or empty.
    Lumora::Handle<ScrivelloFolder> NotebookAt(QPoint viewportPosition) const;
    bool FilePadPages(const QByteArray& padInfo, const Lumora::Handle<ScrivelloFolder>& target);
    void AppendPageSet(const QByteArray& pageSet, const Lumora::Handle<ScrivelloFolder>& target);
    bool IsDefault(const Lumora::Handle<DataModelItem>& item) const;

    CScrivoDoc* document_ = nullptr;
    unsigned dragKeys_ = 0;
};
