/*
 * Drives the ink separator's bar: it fills the controls for one page and split, keeps track of the
 * chosen mode, and reports what the user does to the listeners through Send. Create comes before
 * InitControls, because it builds the widgets and puts the real slider in place. Two flags,
 * m_newPageMode and m_noSplitMode, decide which controls are visible, and the marked line and swap
 * button are refreshed from them. Slider and spin box changes made by code are silenced or
 * flagged, so that listeners do not take them for the user's.
 */
#include "scrivo/views/CSepDlgBar.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <optional>
#include <utility>

#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/controls/Controls.h"
#include "platform/ui/framework/ReplaceControl.h"
#include "scrivo/notebook/AdjustmentEvent.h"
#include "scrivo/shell/ImageStrip.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CSepDlgBar, zoq::platform::ui::DialogBar)

namespace {

constexpr QRgb kMagenta = 0xFF00FF;
constexpr int kIconSize = 16;
constexpr int kBitmapWidth = 32;

// A whole number from a field, or nothing.
std::optional<int> numberIn(const QString& field) {
    bool ok = false;
    // Empty text, trailing letters and values beyond int all leave ok false, so callers fall back
    // on the last accepted number.
    const int value = field.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

// The widgets do not exist yet; each handler looks its control up when the command arrives. Before
// sends -1 and After sends 1.
CSepDlgBar::CSepDlgBar() {
    onCommand(kBefore, [this] { Send(control(kBefore), -1); });
    onCommand(kAfter, [this] { Send(control(kAfter), 1); });
    onCommand(kSwap, [this] { OnSwap(); });
    onCommand(kNewPage, [this] { OnNewPage(); });
}

CSepDlgBar::~CSepDlgBar() = default;

bool CSepDlgBar::Create(QWidget* owner, int barId) {
    if (!createBar(owner, IDD, barId)) {
        return false;
    }
    // The slider takes the place of a control from the template, so this must follow createBar.
    ReplaceSlider();
    if (QSpinBox* spin = pageNumber()) {
        connect(spin, &QSpinBox::textChanged, this, [this] { OnPageTyped(); });
        spin->installEventFilter(this);
    }
    return true;
}

void CSepDlgBar::ReplaceSlider() {
    auto* slider = new ui::Slider;  // owned by the bar's form once in place
    // On failure m_slider stays null, which is why the other methods test it before use.
    if (ui::replaceControl(this, kSlider, slider) == nullptr) {
        return;
    }
    m_slider = slider;
    slider->setOrientation(Qt::Horizontal);
    // Page Up and Page Down then move one scribble, not QSlider's default of 10.
    slider->setPageStep(1);
    // A drag tells its end only; a key or a click on the groove tells each step.
    connect(slider, &QSlider::sliderReleased, this, [this] { OnSliderEnd(); });
    connect(slider, &QSlider::valueChanged, this, [this] {
        if (!m_settingSlider && !m_slider->isSliderDown()) {
            OnSliderEnd();
        }
    });
}

QSpinBox* CSepDlgBar::pageNumber() const {
    return qobject_cast<QSpinBox*>(control(kPageNumber));
}

void CSepDlgBar::SetText(int id, const std::string& value) {
    if (auto* label = qobject_cast<QLabel*>(control(id))) {
        label->setText(QString::fromStdString(value));
    }
}

// Ids without a widget in the template are skipped, as in SetText.
void CSepDlgBar::ShowGroup(std::initializer_list<int> ids, bool show) {
    for (const int id : ids) {
        if (QWidget* widget = control(id)) {
            widget->setVisible(show);
        }
    }
}

void CSepDlgBar::InitControls(int maxTarget, int sourceIndex, int count, int split,
                              const std::vector<int>& separations, bool notebook) {
    SetText(kPageLabel, zoq::platform::formatMessage(zoq::platform::resourceString(kPageFormat),
                                                     {sourceIndex + 1}));
    SetText(kModeLine, zoq::platform::resourceString(kSplitModeLine + (m_noSplitMode ? 1 : 0)));
    SetText(kHintLine, zoq::platform::resourceString(kSplitHintLine + (m_noSplitMode ? 1 : 0)));
    const std::pair<int, unsigned> arrows[] = {{kPrevious, kPreviousIcon}, {kNext, kNextIcon}};
    for (const auto& [id, icon] : arrows) {
        const std::vector<QIcon> icons = LoadIconStrip(icon, kIconSize, kMagenta);
        if (auto* button = qobject_cast<QAbstractButton*>(control(id)); button && !icons.empty()) {
            button->setIcon(icons.front());
        }
    }
    if (m_slider != nullptr) {
        // Narrowing the range can change the value; unblocked, that would reach OnSliderEnd and be
        // sent as a user's move.
        const QSignalBlocker quiet(m_slider);
        // Both ends count: 5 scribbles give the six positions 0 to 5, with the split before the
        // first or after the last included.
        m_slider->setRange(0, std::max(0, count));
        m_slider->clearTics();
        for (const int index : separations) {
            m_slider->setTic(index);
        }
    }

    m_isNotebook = notebook;
    // A notebook starts with the before and after buttons, a pad with a page number.
    // ShowModeControls below reads this flag.
    m_newPageMode = notebook;
    if (notebook) {
        const std::vector<QIcon> icons = LoadIconStrip(kNewPageIcon, kIconSize, kMagenta);
        if (auto* check = qobject_cast<QAbstractButton*>(control(kNewPage))) {
            if (!icons.empty()) {
                check->setIcon(icons.front());
            }
            check->setCheckable(true);
            check->setChecked(true);
        }
        if (auto* after = qobject_cast<QAbstractButton*>(control(kAfter))) {
            after->setChecked(true);
        }
        SetText(kTargetCaption, zoq::platform::resourceString(kNotebookCaption));
    } else {
        SetText(kTargetCaption, zoq::platform::resourceString(kPadCaption));
    }

    const std::vector<QImage> later = LoadImageStrip(kLaterBitmap, kBitmapWidth, kMagenta);
    const std::vector<QImage> earlier = LoadImageStrip(kEarlierBitmap, kBitmapWidth, kMagenta);
    // The faces must be ready before ShowModeControls, which can reach UpdateMarkedLine and put
    // one on the swap button. A strip that did not load leaves a null pixmap.
    m_laterBitmap = later.empty() ? QPixmap() : QPixmap::fromImage(later.front());
    m_earlierBitmap = earlier.empty() ? QPixmap() : QPixmap::fromImage(earlier.front());

    if (notebook) {
        ShowModeControls();
        ShowGroup({kNewPage}, true);
    } else {
        ShowGroup({kNewPage}, false);
        ShowModeControls();
    }
    // Swapping concerns a manual marking only.
    ShowGroup({kSwap}, m_noSplitMode);

    // A count of 0 or less keeps the previous limit for typed numbers.
    if (maxTarget > 0) {
        m_maxPages = maxTarget;
    }
    if (QSpinBox* spin = pageNumber()) {
        // Setting the range or value changes the text, which would otherwise run OnPageTyped and
        // notify the listeners.
        const QSignalBlocker quiet(spin);
        spin->setRange(1, std::max(1, maxTarget));
        spin->setValue(sourceIndex + 1);
    }
    // Indices are 0-based and shown numbers 1-based: index 4 gives page 5.
    m_lastValid = sourceIndex + 1;
    SetSliderPos(split);
    // SetSliderPos stores nothing when there is no slider, so the split is kept here for
    // GetSliderPos.
    m_sliderPos = split;
}

void CSepDlgBar::SetSliderPos(int position) {
    if (m_slider == nullptr) {
        return;
    }
    // The flag makes the valueChanged handler ignore this move, while other receivers of the
    // slider's signal still hear it.
    m_settingSlider = true;
    m_slider->setValue(position);
    m_settingSlider = false;
    // Read back because setValue clamps: in a range of 0 to 5, asking for 7 stores 5.
    m_sliderPos = m_slider->value();
}

void CSepDlgBar::SetNoSplitMode(bool noSplit) {
    if (noSplit == m_noSplitMode) {
        return;
    }
    // Set before UpdateMarkedLine runs below, since that picks its wording and the swap face by
    // this flag.
    m_noSplitMode = noSplit;
    SetText(kModeLine, zoq::platform::resourceString(kSplitModeLine + (noSplit ? 1 : 0)));
    SetText(kHintLine, zoq::platform::resourceString(kSplitHintLine + (noSplit ? 1 : 0)));
    if (noSplit) {
        ShowGroup({kNewPage, kPositionLabel, kBefore, kAfter}, false);
        ShowGroup({kPageNumber, kMarkedLine}, true);
        UpdateMarkedLine();
        ShowGroup({kSwap}, true);
        return;
    }
    ShowGroup({kPageNumber, kMarkedLine, kSwap}, false);
    ShowGroup({kNewPage}, m_isNotebook);
    ShowGroup({kPositionLabel, kBefore, kAfter}, m_newPageMode);
}

void CSepDlgBar::ShowModeControls() {
    ShowGroup({kPageNumber, kMarkedLine}, !m_newPageMode);
    ShowGroup({kPositionLabel, kBefore, kAfter}, m_newPageMode);
    if (!m_newPageMode) {
        UpdateMarkedLine();
    }
}

// Names the part of the ink that will move. Split mode has one fixed wording; in no-split mode
// m_swapState picks the later part when true and the earlier part when false, and the swap button
// shows the matching bitmap.
void CSepDlgBar::UpdateMarkedLine() {
    unsigned part = kSplitPart;
    if (m_noSplitMode) {
        part = m_swapState ? kLaterPart : kEarlierPart;
        if (auto* swap = qobject_cast<QAbstractButton*>(control(kSwap))) {
            const QPixmap& face = m_swapState ? m_laterBitmap : m_earlierBitmap;
            swap->setIcon(QIcon(face));
            // Without this Qt would scale a larger bitmap down to the style's default icon size.
            swap->setIconSize(face.size());
        }
    }
    SetText(kMarkedLine, zoq::platform::formatMessage(zoq::platform::resourceString(kMarkedFormat),
                                                      {zoq::platform::resourceString(part)}));
    if (!m_noSplitMode && m_newPageMode) {
        ShowGroup({kMarkedLine}, false);
    }
}

// Listeners are not owned and cannot be removed, so each must stay alive as long as the bar can
// send. One added twice hears each event twice.
void CSepDlgBar::AddListener(AdjustmentListener* listener) {
    if (listener != nullptr) {
        m_listeners.push_back(listener);
    }
}

// The value's meaning depends on the source: a slider position, a page number, -1 or 1 for before
// or after, 1 or 0 for new-page mode, and 0 for a swap.
void CSepDlgBar::Send(QWidget* source, int value) {
    const AdjustmentEvent event(source, 0, value);
    // A listener may add another while it hears this one.
    const std::vector<AdjustmentListener*> listeners = m_listeners;
    for (AdjustmentListener* listener : listeners) {
        listener->adjustmentValueChanged(event);
    }
}

int CSepDlgBar::GetPageNumber() const {
    const QSpinBox* spin = pageNumber();
    if (spin == nullptr) {
        return m_lastValid;
    }
    // Reads the text, which may be unfinished. With a limit of 12 and 3 last accepted, "7" gives 7
    // and an empty field gives 3.
    const std::optional<int> typed = numberIn(spin->text());
    return typed && *typed >= 1 && *typed <= m_maxPages ? *typed : m_lastValid;
}

void CSepDlgBar::OnSliderEnd() {
    if (m_slider == nullptr) {
        return;
    }
    m_sliderPos = m_slider->value();
    Send(m_slider, m_sliderPos);
}

// Runs at each change of the text, so typing 12 under a limit of 20 can send 1 and then 12.
// Unusable text is left alone here, so the user can go on typing; OnPageLeft repairs it.
void CSepDlgBar::OnPageTyped() {
    QSpinBox* spin = pageNumber();
    const std::optional<int> typed = numberIn(spin->text());
    if (!typed || *typed < 1 || *typed > m_maxPages) {
        return;
    }
    m_lastValid = *typed;
    Send(spin, *typed);
}

// Settles the field when focus leaves it: a usable number is accepted, anything else is replaced
// by the last accepted one. The number is sent either way, even if unchanged.
void CSepDlgBar::OnPageLeft() {
    QSpinBox* spin = pageNumber();
    const std::optional<int> typed = numberIn(spin->text());
    int number = m_lastValid;
    if (!typed || *typed <= 0 || *typed > m_maxPages) {
        // Keeps the correction from running OnPageTyped, so listeners hear only the Send below.
        const QSignalBlocker quiet(spin);
        if (auto* edit = spin->findChild<QLineEdit*>()) {
            edit->setText(QString::number(number));
        }
        spin->setValue(number);
    } else {
        number = *typed;
        m_lastValid = number;
    }
    Send(spin, number);
}

bool CSepDlgBar::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the event before the spin box does, so OnPageLeft reads the text as the user
    // left it. The event is still passed on.
    if (event->type() == QEvent::FocusOut && watched == pageNumber()) {
        OnPageLeft();
    }
    return DialogBar::eventFilter(watched, event);
}

void CSepDlgBar::OnSwap() {
    // Flipped before Send, so a listener that calls GetSwapState gets the new state.
    m_swapState = !m_swapState;
    UpdateMarkedLine();
    Send(control(kSwap), 0);
}

void CSepDlgBar::OnNewPage() {
    m_newPageMode = !m_newPageMode;
    if (auto* check = qobject_cast<QAbstractButton*>(control(kNewPage))) {
        // The bar's own flag decides; the button is made to agree with it, whatever the click did
        // to its checked state.
        check->setChecked(m_newPageMode);
    }
    ShowModeControls();
    Send(control(kNewPage), m_newPageMode ? 1 : 0);
    if (m_slider != nullptr) {
        // With the focus back on the slider, the arrow keys move the split again.
        m_slider->setFocus();
    }
}
