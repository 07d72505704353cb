/*
 * Builds and runs a strip of search criteria whose controls come from a dialog template. Create
 * loads the template and then initialises the bar, which swaps the template's buttons for flat
 * ones, measures the unfolded layout and fills the controls. The data exchange moves locations,
 * text and dates between controls and members, and the choosers write into the same members
 * through SetTextFromList. Folding hides the criteria and changes m_height, which the size hint
 * reports for the frame's layout.
 */
#include "scrivo/views/CSearchDlgBar.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DataExchange.h"
#include "platform/ui/framework/ReplaceControl.h"
#include "scrivo/shell/CQVButton.h"
#include "scrivo/shell/ImageStrip.h"
#include "scrivo/views/CChildFrame.h"
#include "scrivo/views/CSelectItemDlg.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CSearchDlgBar, zoq::platform::ui::DialogBar)

namespace {

constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kMagenta = 0xFF00FF;

QDateTime startOfDefaultRange() {
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}

// Cuts blanks at both ends but keeps tabs and inner blanks. For "  a b " the first kept index is 2
// and the last 4, so 4 - 2 + 1 = 3 characters remain: "a b". All blanks give an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

CSearchDlgBar::CSearchDlgBar()
    : m_timeStart(startOfDefaultRange()), m_timeEnd(QDateTime::currentDateTime()) {
    onCommand(kChooseLocations, [this] { OnChooseLocations(); });
    onCommand(kChooseText, [this] { OnChooseText(); });
    onCommandRange(kFirstTaskItem, kLastTaskItem, [this](unsigned id) { OnToggleTaskItem(id); });
    onCommand(kFold, [this] { OnToggleFold(); });
}

CSearchDlgBar::~CSearchDlgBar() = default;

bool CSearchDlgBar::Create(QWidget* frame, int barId) {
    if (!createBar(frame, IDD, barId)) {
        return false;
    }
    // The controls exist only once createBar has succeeded. The call is virtual and comes after
    // construction, so a derived bar's version runs.
    OnInitDialog();
    return true;
}

// Null for a missing control and also for one that is not a CQVButton, so it finds the template's
// buttons only after ReplaceButtons has swapped them.
CQVButton* CSearchDlgBar::button(int id) const {
    return dynamic_cast<CQVButton*>(control(id));
}

void CSearchDlgBar::ReplaceButtons() {
    for (const int id : {kFold, kChooseLocations, kChooseText, kSearch, kReset}) {
        auto* flat = new CQVButton;  // owned by the bar's form once in place
        if (ui::replaceControl(this, id, flat) == nullptr) {
            continue;
        }
        // A click goes to the nearest window above: this bar, then the frame.
        flat->create(nullptr, id, nullptr);
        flat->SetFlat(true);
        // Focus comes by the Tab key only, so a click on a button leaves the focus in the edit box
        // being used.
        flat->setFocusPolicy(Qt::TabFocus);
    }
}

void CSearchDlgBar::OnInitDialog() {
    updateData(false);
    ReplaceButtons();

    const std::vector<QIcon> choosers = LoadIconStrip(kChooserBitmap, 16, kMagenta);
    if (choosers.size() >= 2) {
        button(kChooseLocations)->setIcon(choosers[0]);
        button(kChooseText)->setIcon(choosers[1]);
    }
    for (const auto& [id, bitmap, width] :
         {std::tuple{kSearch, kSearchBitmap, 64}, std::tuple{kReset, kResetBitmap, 126}}) {
        const std::vector<QImage> images = LoadImageStrip(bitmap, width, kWhite);
        if (CQVButton* face = button(id); face != nullptr && !images.empty()) {
            face->setIcon(QIcon(QPixmap::fromImage(images[0])));
            // Without this Qt would scale the face down to the style's default icon size.
            face->setIconSize(images[0].size());
        }
    }
    m_foldImages = LoadIconStrip(kFoldBitmap, 16, kWhite);
    SetFoldImage();

    // Must run while the bar is still unfolded, because the positions read here are the ones
    // Fold(false) puts back.
    SaveLayout();

    if (auto* caption = control(kCaption)) {
        QFont bold = caption->font();
        bold.setWeight(QFont::DemiBold);
        caption->setFont(bold);
        if (auto* label = qobject_cast<QLabel*>(caption)) {
            label->setText(QString::fromStdString(zoq::platform::resourceString(kUnfoldedCaption)));
        }
    }

    // Any date the picker can show; dates in the system's own format.
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    for (const int id : {kStart, kEnd}) {
        if (auto* picker = qobject_cast<QDateTimeEdit*>(control(id))) {
            picker->setDateTimeRange(QDateTime(QDate(100, 1, 1), QTime(0, 0)),
                                     QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
            picker->setDisplayFormat(format);
            picker->setCalendarPopup(true);
        }
    }
    updateData(false);
}

QWidget* CSearchDlgBar::form() const {
    QWidget* caption = control(kCaption);
    return caption != nullptr ? caption->parentWidget() : nullptr;
}

void CSearchDlgBar::SaveLayout() {
    QWidget* fold = control(kFold);
    QWidget* caption = control(kCaption);
    if (fold == nullptr || caption == nullptr) {
        return;
    }
    m_height = form()->height();
    m_foldButtonUnfolded = fold->pos();
    m_captionUnfolded = caption->pos();
    m_foldButtonFolded = QPoint(m_foldButtonUnfolded.x(), kMargin);
    // QRect::right() is the last pixel inside, hence the + 1. A fold button at x = 4 with width 20
    // has right() = 23, so the folded caption starts at 23 + 1 + 2 = 26.
    m_captionFolded = QPoint(fold->geometry().right() + 1 + kMargin, kMargin);
    form()->setFixedHeight(m_height);
    setFixedHeight(m_height);
}

void CSearchDlgBar::SetFoldImage() {
    CQVButton* fold = button(kFold);
    // Reads m_bFolded, so it has to be called after the state changes. A strip with too few images
    // leaves the icon as it is.
    const std::size_t index = m_bFolded != 0 ? 1 : 0;
    if (fold != nullptr && index < m_foldImages.size()) {
        fold->setIcon(m_foldImages[index]);
    }
}

void CSearchDlgBar::doDataExchange(ui::DataExchange& dx) {
    dx.text(kLocations, m_strLocations);
    dx.text(kText, m_strText);
    for (auto [id, time] : {std::pair{kStart, &m_timeStart}, std::pair{kEnd, &m_timeEnd}}) {
        if (auto* picker = qobject_cast<QDateTimeEdit*>(control(id))) {
            if (dx.saving()) {
                *time = picker->dateTime();
            } else {
                picker->setDateTime(*time);
            }
        }
    }
    // From here on the code runs in both directions. When loading, the controls have already
    // received the values as they were, and only the members are normalised.
    SetFoldImage();
    // The range covers whole days.
    m_timeStart.setTime(QTime(0, 0, 0));
    m_timeEnd.setTime(QTime(23, 59, 59));
    m_strLocations = trimmed(m_strLocations);
    // Unlike the locations, the text keeps its outer blanks; only a text made of nothing but
    // blanks becomes empty.
    if (trimmed(m_strText).empty()) {
        m_strText.clear();
    }
}

bool CSearchDlgBar::preTranslateKey(QKeyEvent& event) {
    return CChildFrame::SendDeleteToEditBox(event);
}

// A command the bar does not handle itself, such as kSearch, goes on to the owner frame. Without
// an owner it is reported as not handled.
bool CSearchDlgBar::onCmdMsg(unsigned id, ui::CmdUI* cmd) {
    if (dispatchOwn(id, cmd)) {
        return true;
    }
    Window* owner = ownerFrame() != nullptr ? ui::windowOf(ownerFrame()) : nullptr;
    return owner != nullptr && owner->onCmdMsg(id, cmd);
}

bool CSearchDlgBar::FillTextChoices(std::vector<std::string>&) {
    return true;
}

bool CSearchDlgBar::FillLocationChoices(std::vector<std::string>&) {
    return true;
}

// When the fold button or the caption is missing, nothing changes and the current state is
// returned.
bool CSearchDlgBar::Fold(bool fold) {
    const bool previous = m_bFolded != 0;
    QWidget* foldButton = control(kFold);
    auto* caption = qobject_cast<QLabel*>(control(kCaption));
    if (foldButton == nullptr || caption == nullptr) {
        return previous;
    }
    // Only direct children are switched, since hidden parents hide their own contents. The loop
    // also hides the fold button and the caption, so they have to be shown again after it.
    for (QWidget* child : form()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->setVisible(!fold);
    }
    foldButton->show();
    caption->show();
    caption->setText(QString::fromStdString(
        zoq::platform::resourceString(fold ? kFoldedCaption : kUnfoldedCaption)));
    // The two captions differ in length; the label grows to fit the new text but does not shrink.
    caption->resize(std::max(caption->sizeHint().width(), caption->width()), caption->height());
    foldButton->move(fold ? m_foldButtonFolded : m_foldButtonUnfolded);
    caption->move(fold ? m_captionFolded : m_captionUnfolded);
    // Both heights are measured from the fold button. With a 16 pixel button the folded bar is 2 +
    // 16 + 2 = 20 high; with the button at y = 80 the unfolded bar is 80 + 16 + 2 = 98.
    m_height = fold ? kMargin + foldButton->height() + kMargin
                    : m_foldButtonUnfolded.y() + foldButton->height() + kMargin;
    m_bFolded = fold ? 1 : 0;
    SetFoldImage();
    // The frame lays itself out again around the new height.
    form()->setFixedHeight(m_height);
    setFixedHeight(m_height);
    return previous;
}

void CSearchDlgBar::OnToggleFold() {
    Fold(m_bFolded == 0);
}

std::unique_ptr<CSelectItemDlg> CSearchDlgBar::MakeChooser() {
    return std::make_unique<CSelectItemDlg>(this);
}

void CSearchDlgBar::Choose(int anchorId, unsigned prompt, bool locations) {
    // The chooser stays alive after the dialog closes, for chooser() to return, until the next
    // choice replaces it. Cancelling leaves the field and its edit box untouched.
    m_pChooser = MakeChooser();
    CSelectItemDlg& chooser = *m_pChooser;
    chooser.setAnchor(control(anchorId));
    chooser.setPrompt(zoq::platform::resourceString(prompt));
    std::vector<std::string> choices;
    if (locations) {
        FillLocationChoices(choices);
    } else {
        FillTextChoices(choices);
    }
    chooser.setItems(std::move(choices));
    chooser.SetMode(locations ? CSelectItemDlg::kMultiple : "Single");
    if (chooser.doModal() != ui::IDOK) {
        return;
    }
    if (locations) {
        SetTextFromList(chooser.selected(), m_strLocations, kLocations);
    } else {
        SetTextFromList(chooser.selected(), m_strText, kText);
    }
}

void CSearchDlgBar::OnChooseLocations() {
    Choose(kChooseLocations, kLocationPrompt, true);
}

void CSearchDlgBar::OnChooseText() {
    Choose(kChooseText, kTextPrompt, false);
}

void CSearchDlgBar::OnToggleTaskItem(unsigned command) {
    // The command's offset in the range is the item's index: 32833 - 32830 = 3. Commands beyond
    // the items present are ignored.
    const std::size_t item = command - kFirstTaskItem;
    if (item < m_taskItems.size()) {
        m_taskItems[item].checked = m_taskItems[item].checked != 0 ? 0 : 1;
    }
}

std::string CSearchDlgBar::JoinQuotedList(const std::vector<std::string>& strings) {
    if (strings.size() == 1) {
        return strings.front();
    }
    std::string joined;
    for (const std::string& text : strings) {
        joined += '"' + text + "\" ";
    }
    // An empty list adds nothing, and pop_back on an empty string is undefined.
    if (!joined.empty()) {
        joined.pop_back();  // the blank after the last
    }
    return joined;
}

void CSearchDlgBar::SetTextFromList(const std::vector<std::string>& strings, std::string& field,
                                    int editId) {
    if (strings.empty()) {
        return;
    }
    field = JoinQuotedList(strings);
    if (auto* edit = qobject_cast<QLineEdit*>(control(editId))) {
        edit->setText(QString::fromStdString(field));
    }
}
