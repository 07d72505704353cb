/*
 * Fills a list box with the caller's texts, shows it next to the anchor and copies the choice back
 * on OK. onInitDialog builds the list, fits the dialog to it and only then places it, since the
 * placement uses the final height. onOK stores the chosen texts before it gives up the list box,
 * so selected() stays usable after the dialog has ended.
 */
#include "scrivo/views/CSelectItemDlg.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <algorithm>

#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DataExchange.h"
#include "platform/ui/framework/Placement.h"

namespace ui = zoq::platform::ui;

CSelectItemDlg::CSelectItemDlg(QWidget* parent) : Dialog(IDD, parent) {}

CSelectItemDlg::~CSelectItemDlg() = default;

void CSelectItemDlg::doDataExchange(ui::DataExchange& dx) {
    dx.text(kPrompt, text_);
    dx.maxChars(kPrompt, text_, kMaxPrompt);
}

bool CSelectItemDlg::onInitDialog() {
    Dialog::onInitDialog();
    createList();
    adjustSize();
    placeUnderAnchor();
    return true;
}

void CSelectItemDlg::placeUnderAnchor() {
    // Without an anchor the dialog stays where it is.
    if (anchor_ == nullptr) {
        return;
    }
    const QPoint bottomLeft = anchor_->mapToGlobal(QPoint(0, anchor_->height()));
    QPoint at = bottomLeft;
    // Below the screen's bottom it opens upwards, ending at the anchor's top.
    if (at.y() + height() > ui::screenSize().height()) {
        // With a screen height of 1080, a dialog height of 200 and an anchor 30 high at y 950, the
        // bottom edge is 980; 980 + 200 passes 1080, so the dialog goes to 950 - 200 = 750.
        at.setY(anchor_->mapToGlobal(QPoint(0, 0)).y() - height());
    }
    move(at);
}

void CSelectItemDlg::createList() {
    QLabel* prompt = control<QLabel>(kPrompt);
    auto* layout =
        prompt != nullptr ? qobject_cast<QBoxLayout*>(prompt->parentWidget()->layout()) : nullptr;
    QWidget* host = prompt != nullptr ? prompt->parentWidget() : this;
    listBox_ = new QListWidget(host);  // owned by the dialog's form
    // The object name is the control number as text, "2000" in multiple mode and "2001" otherwise.
    listBox_->setObjectName(QString::number(isMultiple() ? kMultipleList : kSingleList));
    listBox_->setSelectionMode(isMultiple() ? QAbstractItemView::MultiSelection
                                            : QAbstractItemView::SingleSelection);
    listBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The list goes directly below the prompt. With no prompt, or a parent without a box layout,
    // it stays a plain child that no layout places.
    if (layout != nullptr) {
        layout->insertWidget(layout->indexOf(prompt) + 1, listBox_);
    }

    std::vector<QString> texts;
    texts.reserve(items_.size());
    for (const std::string& item : items_) {
        texts.push_back(QString::fromStdString(item));
    }
    // Sorted as a sorted list box sorts: without regard to case.
    std::stable_sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    if (isMultiple()) {
        // Several texts never include "nothing"; every real entry stays.
        std::erase_if(texts, [](const QString& text) { return text.isEmpty(); });
    } else {
        texts.insert(texts.begin(), QString());  // the user may choose nothing
    }
    for (const QString& text : texts) {
        listBox_->addItem(text);
    }
}

void CSelectItemDlg::onOK() {
    // A failed exchange keeps the dialog open and leaves the earlier choice untouched.
    if (!updateData(true)) {
        return;
    }
    if (listBox_ != nullptr) {
        if (isMultiple()) {
            // Rows are read from top to bottom, so the texts come out in sorted order, not in the
            // order they were clicked.
            selected_.clear();
            for (int row = 0; row < listBox_->count(); ++row) {
                if (listBox_->item(row)->isSelected()) {
                    selected_.push_back(listBox_->item(row)->text().toStdString());
                }
            }
        } else if (const QListWidgetItem* current = listBox_->currentItem()) {
            selected_ = {current->text().toStdString()};
        }
    }
    endDialog(ui::IDOK);
    if (listBox_ != nullptr) {
        // deleteLater puts off the deletion until control is back in an event loop, while the
        // pointer is cleared at once so that listBox() returns null.
        listBox_->deleteLater();
        listBox_ = nullptr;
    }
}
