/*
 * Builds the page dialogs' contents and turns their controls back into values. Data set through
 * constructors and setters is copied to the controls once, in onInitDialog or through
 * doDataExchange, so it must be in place before the dialog runs. The replace dialog draws both
 * pages with one shared drawer and, like the confirm dialog, ends with the id of the pressed
 * button. The page-number, print, ink and annotation dialogs instead keep the edited value in a
 * member that their getters read afterwards.
 */
#include "scrivo/shell/PageDialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DataExchange.h"
#include "platform/ui/gdi/ImageList.h"
#include "platform/ui/gdi/SystemLook.h"
#include "profile/inkpickers/CInkButton.h"
#include "profile/inkpickers/CInkColorButton.h"
#include "scrivo/shell/ShellText.h"
// The replace dialog draws its thumbnails with the views' drawers: the one
// include from the shell up to the views, allowed because the drawers need
// nothing of the shell.
#include "scrivo/views/CQVPageDrawer.h"
#include "scrivo/views/CTNDrawer.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr unsigned kPageCaptionString = 2586;
constexpr unsigned kQuestionString = 2616;
constexpr unsigned kPageRangeString = 2629;
constexpr unsigned kReplaceBitmap = 305;

void setLabelText(const ui::Dialog& dialog, int id, const std::string& text) {
    if (auto* label = dialog.control<QLabel>(id)) {
        label->setText(QString::fromStdString(text));
    }
}

// A null picture leaves the label as it is, so a missing bitmap costs only the picture and the
// dialog still works.
void setLabelPicture(const ui::Dialog& dialog, int id, const QImage& picture) {
    auto* label = dialog.control<QLabel>(id);
    if (label != nullptr && !picture.isNull()) {
        label->setPixmap(QPixmap::fromImage(picture));
    }
}

// The client size of a frame: its fixed size before the first layout.
QSize clientSize(const QWidget& frame) {
    const QSize size =
        frame.minimumSize() == frame.maximumSize() ? frame.minimumSize() : frame.size();
    // The margins come off both sides: a 100-pixel frame with margins of 2 leaves 96 for the
    // picture.
    const QMargins margins = frame.contentsMargins();
    return {size.width() - margins.left() - margins.right(),
            size.height() - margins.top() - margins.bottom()};
}

}  // namespace

QImage ReplacePicture() {
    const auto resources = zoq::platform::currentResources();
    if (resources == nullptr) {
        return {};
    }
    const auto bytes = resources->picture(kReplaceBitmap);
    QImage strip;
    if (bytes.empty() || !strip.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) {
        return {};
    }
    ui::ImageList list;
    // The strip is cut into pictures 32 pixels wide, with pure green as the mask colour.
    if (!list.create(strip, 32, QColor(0, 255, 0))) {
        return {};
    }
    QImage picture(32, 32, QImage::Format_RGB32);
    // A QImage made from a size starts with undefined pixels, and masked pixels are not painted,
    // so the background must be filled before drawing.
    picture.fill(ui::sysColor(ui::COLOR_BTNFACE));
    ui::DC dc(picture);
    list.draw(dc, 0, 0, 0);
    return picture;
}

// ---- CReplacePageDlg ----

CReplacePageDlg::CReplacePageDlg(const std::string& firstSet, int firstIndex,
                                 const Lumora::Page& first, const std::string& secondSet,
                                 int secondIndex, const Lumora::Page& second, bool allowNo,
                                 QWidget* parent)
    : Dialog(IDD, parent),
      first_(first),
      second_(second),
      firstCaption_(FormatResourceString(kPageCaptionString, {firstSet, firstIndex + 1})),
      secondCaption_(FormatResourceString(kPageCaptionString, {secondSet, secondIndex + 1})),
      question_(FormatResourceString(kQuestionString, {secondSet, firstCaption_})),
      allowNo_(allowNo),
      drawer_(std::make_unique<CTNDrawer>()) {
    drawer_->SetPageDrawer(std::make_unique<CQVPageDrawer>(false));
    // Each button ends the dialog with its own id, which lets the caller tell a single answer from
    // one that holds for all pages.
    for (const int id : {int{ui::IDYES}, int{ui::IDNO}, kReplaceAll, kAddAll, kSkip}) {
        onCommand(static_cast<unsigned>(id), [this, id] { endDialog(id); });
    }
}

// Defined here because the header only forward-declares CTNDrawer, and unique_ptr needs the
// complete type to delete it.
CReplacePageDlg::~CReplacePageDlg() = default;

void CReplacePageDlg::SetTexts(std::string first, std::string second) {
    firstText_ = std::move(first);
    secondText_ = std::move(second);
}

// Scales by width / height and truncates. With side 100, a 600 × 800 page has ratio 0.75 and gives
// 75 × 100, while a 2:1 page gives 100 × 50. A very narrow page can truncate to 0 on its short
// side, which ShowThumbnail checks for.
QSize CReplacePageDlg::ThumbnailSize(int side, const Lumora::Page& page) {
    const Lumora::PageSize size = page.getPageSize();
    const double ratio = static_cast<double>(size.width()) / size.height();
    // Zero height makes the ratio infinite or NaN. The negated comparison also catches NaN, and
    // such pages get the full square.
    if (!(ratio > 0) || !std::isfinite(ratio)) {
        return {side, side};
    }
    if (ratio >= 1) {
        return {side, static_cast<int>(side / ratio)};
    }
    return {static_cast<int>(side * ratio), side};
}

void CReplacePageDlg::ShowThumbnail(int frameId, Lumora::Page& page) {
    auto* frame = control<QLabel>(frameId);
    if (frame == nullptr) {
        return;
    }
    const QSize client = clientSize(*frame);
    // The shorter side of the frame bounds the square, so the thumbnail fits whichever way the
    // page is turned.
    const QSize size = ThumbnailSize(std::min(client.width(), client.height()), page);
    if (size.width() <= 0 || size.height() <= 0) {
        return;  // a thumbnail that cannot be drawn leaves its frame empty
    }
    // The one-pixel image only carries the reference DC, whose job is to pass on the dialog's
    // resolution and background colour.
    QImage screen(1, 1, QImage::Format_RGB32);
    ui::DC reference(screen, logicalDpiX(), logicalDpiY());
    reference.setBkColor(ui::sysColor(ui::COLOR_BTNFACE));
    frame->setPixmap(QPixmap::fromImage(
        drawer_->CreateThumbnail(page, reference, size.width(), size.height(), 0, 0)));
}

bool CReplacePageDlg::onInitDialog() {
    Dialog::onInitDialog();
    setLabelText(*this, kFirstCaption, firstCaption_);
    setLabelText(*this, kSecondCaption, secondCaption_);
    setLabelText(*this, kQuestion, question_);
    setLabelText(*this, kFirstText, firstText_);
    setLabelText(*this, kSecondText, secondText_);
    if (QWidget* caption = control(kSecondCaption)) {
        // Both captions get the bold form of the second caption's font, so they match each other.
        QFont bold = caption->font();
        bold.setWeight(QFont::Bold);
        caption->setFont(bold);
        if (QWidget* other = control(kFirstCaption)) {
            other->setFont(bold);
        }
    }
    ShowThumbnail(kFirstFrame, first_);
    ShowThumbnail(kSecondFrame, second_);
    setLabelPicture(*this, kPicture, ReplacePicture());
    if (QWidget* no = control(ui::IDNO)) {
        no->setEnabled(allowNo_);
    }
    return true;
}

// ---- CConfirmReplaceDlg ----

CConfirmReplaceDlg::CConfirmReplaceDlg(QWidget* parent) : Dialog(IDD, parent) {
    for (const int id : {int{ui::IDYES}, int{ui::IDNO}, kSkip}) {
        onCommand(static_cast<unsigned>(id), [this, id] { endDialog(id); });
    }
}

bool CConfirmReplaceDlg::onInitDialog() {
    Dialog::onInitDialog();
    setLabelText(*this, kMessage, message_);
    setLabelPicture(*this, kPicture, ReplacePicture());
    return true;
}

// ---- CGoToPageDlg ----

CGoToPageDlg::CGoToPageDlg(int pageCount, int pageIndex, QWidget* parent)
    : Dialog(IDD, parent), pageCount_(pageCount), pageIndex_(pageIndex) {}

// Parses by hand instead of throwing: " 12abc" gives 12, "-3" gives -3 and "abc" gives 0. The
// casts to unsigned char are needed because isspace and isdigit are undefined for negative char
// values.
int CGoToPageDlg::LeadingNumber(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    long long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at) {
        // Clamping at each digit keeps the next multiplication within long long and the result
        // within int, so a very long number ends as INT_MAX, or -INT_MAX with a minus sign.
        value = std::min<long long>(value * 10 + (text[at] - '0'), INT_MAX);
    }
    return static_cast<int>(negative ? -value : value);
}

bool CGoToPageDlg::onInitDialog() {
    if (auto* combo = control<QComboBox>(kPageCombo)) {
        for (int page = 1; page <= pageCount_; ++page) {
            combo->addItem(QString::number(page));
        }
    }
    // Shown 1-based; widening first keeps the addition from overflowing at INT_MAX. List and text
    // are both ready before the base call.
    pageText_ = std::to_string(static_cast<long long>(pageIndex_) + 1);
    return Dialog::onInitDialog();
}

void CGoToPageDlg::doDataExchange(ui::DataExchange& dx) {
    Dialog::doDataExchange(dx);
    dx.text(kPageCombo, pageText_);
}

void CGoToPageDlg::onOK() {
    if (!updateData(true)) {
        return;
    }
    const int value = LeadingNumber(pageText_);
    // With 10 pages only 1 to 10 pass. Text without a leading number yields 0 and lands here too;
    // the dialog then stays open and pageIndex_ keeps its old value.
    if (value <= 0 || value > pageCount_) {
        ui::messageBox(FormatResourceString(kPageRangeString, {1, pageCount_}),
                       ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    pageIndex_ = value - 1;
    endDialog(ui::IDOK);
}

// ---- CQVPrintDialog ----

CQVPrintDialog::CQVPrintDialog(bool setupOnly, unsigned flags, QWidget* parent)
    : PrintDialog(flags, parent) {
    // Print set-up has no options of its own here; the flag stays for callers.
    static_cast<void>(setupOnly);
}

void CQVPrintDialog::doDataExchange(ui::DataExchange& dx) {
    PrintDialog::doDataExchange(dx);
    // The check state is an int, and IsFitToPage takes any nonzero value as checked.
    dx.check(kFitCheck, fit_);
}

// ---- CInkColorDlg ----

CInkColorDlg::CInkColorDlg(unsigned long color, QWidget* parent)
    : Dialog(IDD, parent), color_(color) {}

bool CInkColorDlg::onInitDialog() {
    // The control must become a CInkColorButton before the base call, because doDataExchange finds
    // it by dynamic_cast, which gives null for a control of another class.
    subclassInkControl<CInkColorButton>(this, kColorButton);
    return Dialog::onInitDialog();
}

void CInkColorDlg::doDataExchange(ui::DataExchange& dx) {
    Dialog::doDataExchange(dx);
    DDX_InkColor(dx, dynamic_cast<CInkColorButton*>(control(kColorButton)), color_);
}

// ---- CInkWidthDlg ----

CInkWidthDlg::CInkWidthDlg(int width, QWidget* parent) : Dialog(IDD, parent), width_(width) {}

bool CInkWidthDlg::onInitDialog() {
    // The same order as in CInkColorDlg: the width button must have its class before data is
    // exchanged with it.
    subclassInkControl<CInkWidthButton>(this, kWidthButton);
    return Dialog::onInitDialog();
}

void CInkWidthDlg::doDataExchange(ui::DataExchange& dx) {
    Dialog::doDataExchange(dx);
    DDX_InkWidth(dx, dynamic_cast<CInkWidthButton*>(control(kWidthButton)), width_);
}

// ---- CAnnotateInkDlg ----

CAnnotateInkDlg::CAnnotateInkDlg(QWidget* parent) : Dialog(IDD, parent) {}

void CAnnotateInkDlg::doDataExchange(ui::DataExchange& dx) {
    Dialog::doDataExchange(dx);
    dx.text(kEdit, text_);
    // The limit comes after the text exchange, so it applies to the text just exchanged.
    dx.maxChars(kEdit, text_, kMaxLength);
}
