/*
 * Runs a dialog that pairs a tree of preference items with the page of the selected one. BuildTree
 * turns the items added beforehand into tree entries, each with a number that itemMap_ maps back
 * to its item, and GetPrefItem makes that step for selection changes and help. OnSelChanged swaps
 * the pages and hands the title to doDataExchange, while Apply and OK both go through ApplyPages,
 * which asks the items and then calls writer_. The items are not owned, so they must stay alive
 * while the dialog uses them.
 */
#include "scrivo/uimodel/CPrefsDlg.h"

#include <QKeyEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DataExchange.h"
#include "profile/ScrivoPrefs.h"
#include "profile/prefpages/IPrefItem.h"

using zoq::platform::ui::DataExchange;
using zoq::platform::ui::Notify;

namespace {

constexpr int maxCaptionLength = 4096;
constexpr int treeIdRole = Qt::UserRole;

}  // namespace

CPrefsDlg::CPrefsDlg(QWidget* parent)
    : Dialog(templateId, parent),
      writer_([] { return CScrivoPrefs::GetPrefs().WriteToRegistry() != 0; }) {}

CPrefsDlg::~CPrefsDlg() = default;

void CPrefsDlg::AddPrefItem(IPrefItem* item) {
    items_.push_back(item);
}

QTreeWidget* CPrefsDlg::tree() const {
    return control<QTreeWidget>(IDC_TREE);
}

IPrefItem* CPrefsDlg::GetPrefItem(const QTreeWidgetItem* treeItem) const {
    if (treeItem == nullptr) {
        return nullptr;
    }
    // An entry without an id reads as 0, which is never in the map since ids start at 987.
    const int id = treeItem->data(0, treeIdRole).toInt() & 0xFFFF;
    const auto found = itemMap_.find(id);
    return found != itemMap_.end() ? found->second : nullptr;
}

void CPrefsDlg::setupCaption() {
    // The template holds a plain label where the gradient caption goes.
    QWidget* placeholder = control(IDC_CAPTION);
    if (placeholder == nullptr || caption_ != nullptr) {
        return;
    }
    QWidget* parent = placeholder->parentWidget();
    caption_ = new CGradient(palette_, parent);  // owned by the parent
    caption_->setObjectName(placeholder->objectName());
    caption_->setGeometry(placeholder->geometry());
    caption_->setMinimumSize(placeholder->minimumSize());
    caption_->setMaximumSize(placeholder->maximumSize());
    caption_->setSizePolicy(placeholder->sizePolicy());
    if (QLayout* layout = parent->layout()) {
        // replaceWidget hands back the old layout item, which the caller must delete; the
        // placeholder widget is not deleted with it and goes separately below.
        delete layout->replaceWidget(placeholder, caption_, Qt::FindDirectChildrenOnly);
    }
    delete placeholder;
}

bool CPrefsDlg::onInitDialog() {
    setupCaption();
    Dialog::onInitDialog();
    // Colour tables do not exist here; the caption keeps what it was given.
    if (caption_ != nullptr && palette_ != nullptr) {
        caption_->SetPalette(palette_);
    }
    if (!items_.empty()) {
        if (QWidget* frame = control(IDC_PAGE_FRAME)) {
            frame->setEnabled(false);  // it only marks where pages go
        }
    }
    BuildTree();
    if (QTreeWidget* pages = tree()) {
        QObject::connect(pages, &QTreeWidget::currentItemChanged, this,
                         [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                             OnSelChanged(current, previous);
                         });
        pages->setFocus();
    }
    onNotify(IDC_APPLY, Notify::Clicked, [this] { ApplyPages(true); });
    onCommand(ID_PAGE_HELP, [this] { OnPageHelp(); });
    return false;  // the focus is set
}

void CPrefsDlg::BuildTree() {
    itemMap_.clear();
    nextTreeId_ = firstTreeId;
    QTreeWidget* pages = tree();
    if (pages == nullptr) {
        return;
    }
    // Clearing and refilling can move the current item; without the block a rebuild could run
    // OnSelChanged while itemMap_ is only partly filled.
    const QSignalBlocker quiet(pages);
    pages->clear();
    for (IPrefItem* item : items_) {
        AddTreeItem(item, nullptr);
    }
    pages->expandAll();
}

// Numbers an item before its children, so id order is tree order: a first item with two children
// gets 987, 988 and 989, and the next top-level item 990.
void CPrefsDlg::AddTreeItem(IPrefItem* item, QTreeWidgetItem* parent) {
    auto* treeItem = parent != nullptr ? new QTreeWidgetItem(parent)   // owned by the parent
                                       : new QTreeWidgetItem(tree());  // owned by the tree
    treeItem->setText(0, QString::fromStdString(item->GetTitle()));
    const int id = nextTreeId_++;
    itemMap_[id] = item;
    treeItem->setData(0, treeIdRole, id);
    for (int i = 0; i < item->GetChildCount(); ++i) {
        if (IPrefItem* child = item->GetChild(i)) {
            AddTreeItem(child, treeItem);
        }
    }
}

void CPrefsDlg::OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    if (reverting_) {
        return;
    }
    IPrefItem* oldItem = GetPrefItem(previous);
    IPrefItem* newItem = GetPrefItem(current);
    if (oldItem != nullptr) {
        // CreatePage serves here to fetch the page being left, so an item must return the same
        // widget on every call or the old page would stay visible.
        if (QWidget* oldPage = oldItem->CreatePage(this)) {
            // A page that refuses its data keeps the selection.
            if (!oldItem->UpdateData(true)) {
                // Setting the current item back raises currentItemChanged again; the flag makes
                // that nested call return at once, so no page is asked or swapped a second time.
                reverting_ = true;
                tree()->setCurrentItem(previous);
                reverting_ = false;
                return;
            }
            oldPage->hide();
        }
    }
    captionText_.clear();
    page_ = nullptr;
    if (newItem != nullptr) {
        if (QWidget* page = newItem->CreatePage(this)) {
            captionText_ = newItem->GetTitle();
            page_ = page;
            placePage();
            page->show();
            page->raise();
        }
    }
    updateData(false);
}

void CPrefsDlg::placePage() {
    const QWidget* frame = control(IDC_PAGE_FRAME);
    if (page_ == nullptr || frame == nullptr) {
        return;
    }
    // The frame's place is known once the layout has run.
    if (QLayout* dialogLayout = layout()) {
        dialogLayout->activate();
    }
    // Pages are made with the dialog as parent while the frame may sit deeper, so its corner is
    // mapped to dialog coordinates.
    page_->setGeometry(QRect(frame->mapTo(this, QPoint(0, 0)), frame->size()));
}

void CPrefsDlg::resizeEvent(QResizeEvent* event) {
    Dialog::resizeEvent(event);
    placePage();
}

bool CPrefsDlg::ApplyPages(bool save) {
    // Items whose page was never opened are asked as well. After a refusal the later items are not
    // asked and writer_ is not called.
    for (const auto& [id, item] : itemMap_) {
        if (!item->UpdateData(save)) {
            return false;
        }
    }
    if (!save) {
        return true;
    }
    const bool written = writer_();
    changed_ = 0;
    return written;
}

void CPrefsDlg::onOK() {
    // On a refusal or a failed write the dialog stays open.
    if (ApplyPages(true)) {
        endDialog(zoq::platform::ui::IDOK);
    }
}

void CPrefsDlg::doDataExchange(DataExchange& dx) {
    dx.text(IDC_CAPTION, captionText_);
    dx.maxChars(IDC_CAPTION, captionText_, maxCaptionLength);
    if (QWidget* apply = control(IDC_APPLY)) {
        apply->setEnabled(changed_ != 0);
    }
    if (caption_ != nullptr) {
        caption_->repaint();
    }
}

bool CPrefsDlg::preTranslateKey(QKeyEvent& event) {
    // Alt+Y jumps to the tree; a plain Y is typing in a page.
    if (event.key() == Qt::Key_Y && (event.modifiers() & Qt::AltModifier) != 0) {
        if (QTreeWidget* pages = tree()) {
            pages->setFocus();
        }
        return true;
    }
    return Dialog::preTranslateKey(event);
}

void CPrefsDlg::OnPageHelp() {
    QTreeWidget* pages = tree();
    // Without a tree or a current entry GetPrefItem gets null and no help is asked for.
    if (IPrefItem* item = GetPrefItem(pages != nullptr ? pages->currentItem() : nullptr)) {
        item->OnCommandHelp();
    }
}

std::vector<int> CPrefsDlg::treeIds() const {
    std::vector<int> ids;
    QTreeWidget* pages = tree();
    if (pages == nullptr) {
        return ids;
    }
    // Walks parents before their children, the order in which AddTreeItem gave out the ids.
    for (QTreeWidgetItemIterator it(pages); *it != nullptr; ++it) {
        ids.push_back((*it)->data(0, treeIdRole).toInt());
    }
    return ids;
}
