/*
 * Edits a label's text, priority, done mark and optional due date. Controls and members are
 * matched in doDataExchange, except that the priority changes only through the button clicks.
 * While the dialog is open hasDueDate_ tells whether there is a date, because dueDate_ may hold a
 * mere starting value; onOK turns it back to 0 when the box is clear.
 */
#include "profile/labels/CEditLabelDlg.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>

#include "platform/ui/framework/DataExchange.h"
#include "profile/labels/CQVLabelsApp.h"

using zoq::platform::ui::DataExchange;
using zoq::platform::ui::Notify;

namespace {

constexpr int maxTextLength = 1024;
constexpr unsigned priorityBitmap = 1007;
constexpr int imageWidth = 16;

// The priority images: 16-pixel cells of one bitmap, white see-through.
QIcon priorityImage(const QImage& strip, int index) {
    if (strip.isNull()) {
        return {};
    }
    // The cell needs an alpha channel before its white pixels can be made transparent.
    QImage cell = strip.copy(index * imageWidth, 0, imageWidth, strip.height())
                      .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < cell.height(); ++y) {
        for (int x = 0; x < cell.width(); ++x) {
            if (cell.pixel(x, y) == qRgb(255, 255, 255)) {
                cell.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    return QIcon(QPixmap::fromImage(cell));
}

}  // namespace

CEditLabelDlg::CEditLabelDlg(std::string title, std::string text, int priority, bool done,
                             std::int64_t dueDate, QWidget* parent)
    : Dialog(templateId, parent),
      title_(std::move(title)),
      text_(std::move(text)),
      priority_(priority > 0 ? priority : 2),
      done_(done ? 1 : 0),
      hasDueDate_(dueDate != 0 ? 1 : 0),
      dueDate_(dueDate) {
    setTemplateRoot(QString::fromLatin1(CQVLabelsApp::resourceRoot));
}

bool CEditLabelDlg::onInitDialog() {
    setWindowTitle(QString::fromStdString(title_));
    const QImage strip = theApp().LoadBitmap(priorityBitmap);
    for (int i = 0; i < 3; ++i) {
        if (auto* button = control<QAbstractButton>(IDC_PRIORITY_1 + i)) {
            button->setIcon(priorityImage(strip, i));
        }
        // The three button ids must stay consecutive: the loop reaches them as IDC_PRIORITY_1 + i
        // and stores priority i + 1.
        onNotify(IDC_PRIORITY_1 + i, Notify::Clicked, [this, i] { priority_ = i + 1; });
    }
    if (auto* edit = control<QLineEdit>(IDC_TEXT)) {
        edit->setMaxLength(maxTextLength);
    }
    if (auto* date = control<QDateTimeEdit>(IDC_DUE_DATE)) {
        // UTC on both sides lets the stored seconds come back unshifted. The range starts at 1
        // because 0 means no date.
        date->setTimeSpec(Qt::UTC);
        date->setDateTimeRange(QDateTime::fromSecsSinceEpoch(1, Qt::UTC),
                               QDateTime::fromSecsSinceEpoch(latestDate, Qt::UTC));
        // Without a date the control starts at the current time instead of 1970.
        if (hasDueDate_ == 0) {
            dueDate_ = QDateTime::currentSecsSinceEpoch();
        }
    }
    onNotify(IDC_HAS_DUE_DATE, Notify::Clicked, [this] { enableDate(); });
    const bool result = Dialog::onInitDialog();
    // This reads the check box, so it follows the base initialisation.
    enableDate();
    return result;
}

void CEditLabelDlg::enableDate() {
    const auto* box = control<QAbstractButton>(IDC_HAS_DUE_DATE);
    if (QWidget* date = control(IDC_DUE_DATE)) {
        date->setEnabled(box != nullptr && box->isChecked());
    }
}

void CEditLabelDlg::doDataExchange(DataExchange& dx) {
    dx.text(IDC_TEXT, text_);
    dx.maxChars(IDC_TEXT, text_, maxTextLength);
    // The priority itself follows the buttons' clicks only, so that a
    // priority beyond 3 survives an edit that does not touch it.
    int radio = (priority_ - 1) % 3;
    // Priority 5 gives (5 - 1) % 3 = 1, the second button. What a save puts into radio is dropped,
    // so priority_ stays 5.
    dx.radio(IDC_PRIORITY_1, radio);
    dx.check(IDC_DONE, done_);
    dx.check(IDC_HAS_DUE_DATE, hasDueDate_);
    if (auto* date = control<QDateTimeEdit>(IDC_DUE_DATE)) {
        if (dx.saving()) {
            dueDate_ = date->dateTime().toSecsSinceEpoch();
        } else {
            date->setDateTime(QDateTime::fromSecsSinceEpoch(dueDate_, Qt::UTC));
        }
    }
}

void CEditLabelDlg::onOK() {
    Dialog::onOK();
    // A dialog that has not ended keeps its date, since the user is still editing.
    if (isEnded() && hasDueDate_ == 0) {
        dueDate_ = 0;
    }
}
