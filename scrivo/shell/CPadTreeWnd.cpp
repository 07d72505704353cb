#include "scrivo/shell/CPadTreeWnd.h"

#include <QString>
#include <QTreeWidgetItem>
#include <QVariant>
#include <utility>

#include "scrivo/shell/CInkAppDoc.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CPadTreeWnd, CQVTreeWnd)

namespace {

// A pad's row, named when the view first shows or asks for it: an archive
// of many pads is listed at every start, and most rows are never seen.
class PadTreeRow final : public QTreeWidgetItem {
public:
    explicit PadTreeRow(Lumora::Handle<ArchivePad> pad) : pad_(std::move(pad)) {}

    QVariant data(int column, int role) const override {
        if (column != 0 || (role != Qt::DisplayRole && role != Qt::EditRole)) {
            return QTreeWidgetItem::data(column, role);
        }
        if (name_.isNull()) {
            name_ = QString::fromStdString(pad_->getName());
        }
        return name_;
    }

private:
    Lumora::Handle<ArchivePad> pad_;
    mutable QString name_;
};

}  // namespace

CPadTreeWnd::~CPadTreeWnd() {
    if (pads_ != nullptr) {
        pads_->removeListener(this);
    }
}

bool CPadTreeWnd::AttachDocument(QWidget*, int, ui::CreateContext* context) {
    auto* document = context != nullptr ? dynamic_cast<CInkAppDoc*>(context->currentDoc) : nullptr;
    pads_ = document != nullptr ? document->GetPadList() : nullptr;
    if (pads_ == nullptr) {
        return false;
    }
    pads_->addListener(this);
    // Every row is one line of text: the view then lays out thousands of
    // pads without asking each row for its height, nor its name.
    setUniformRowHeights(true);
    return true;
}

bool CPadTreeWnd::fill() {
    if (pads_ == nullptr) {
        return true;
    }
    const Lumora::Handle<ArchivePad> active = pads_->getActivePad();
    const Lumora::Handle<ArchivePad> live = pads_->getLivePad();
    SelectIndex(-1);
    int selected = -1;
    // Added in one step: an insertion per pad costs the view a layout each.
    QList<QTreeWidgetItem*> items;
    for (Lumora::Handle<ArchivePad> pad = pads_->getFirstPad(); pad; pad = pad->getNext()) {
        if (pad == live) {
            continue;  // the pad the notepad is writing has a bar of its own
        }
        if (pad == active) {
            selected = static_cast<int>(items.size());
        }
        items.append(new PadTreeRow(pad));
    }
    addTopLevelItems(items);
    if (selected >= 0) {
        SelectIndex(selected);
    }
    if (QTreeWidgetItem* caret = currentItem()) {
        scrollToItem(caret);
    }
    return true;
}

void CPadTreeWnd::OnItemClicked(QTreeWidgetItem* item) {
    if (pads_ == nullptr) {
        return;
    }
    pads_->selectPad(item->text(0).toStdString());
    SendToMainWindow(kShowPadCommand);
}
