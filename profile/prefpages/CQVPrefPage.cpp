/*
 * Moves preference values between the in-memory store and the controls of three pages, with each
 * page's fields as the halfway point. LoadFromPrefs copies store to fields, doDataExchange carries
 * fields to controls or back with range checks, and StoreToPrefs copies fields to store. A save
 * therefore needs updateData(true) to succeed before StoreToPrefs runs. Changes that outdate
 * thumbnails also raise an erase flag in the folders preferences.
 */
#include "profile/prefpages/CQVPrefPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>

#include "platform/ui/framework/DataExchange.h"
#include "platform/ui/framework/HelpFile.h"
#include "profile/inkpickers/CInkButton.h"
#include "profile/inkpickers/CInkColorButton.h"
#include "profile/prefpages/CQVPrefPagesApp.h"

using zoq::platform::ui::DataExchange;
using zoq::platform::ui::Notify;

namespace {

CScrivoPrefs& prefs() {
    return CScrivoPrefs::GetPrefs();
}

// Only raises the flag; no file is deleted here. The overload without an argument reads it.
void eraseThumbnailCache() {
    prefs().GetFoldersPrefs().EraseTNCache(1);
}

}  // namespace

// --- CQVPrefPage ------------------------------------------------------------

CQVPrefPage::CQVPrefPage(int templateId, const char* helpTopic, QWidget* parent)
    : Dialog(templateId, parent), helpTopic_(helpTopic) {
    setTemplateRoot(QString::fromLatin1(CQVPrefPagesApp::resourceRoot));
}

long CQVPrefPage::OnUpdatePrefData(bool save) {
    if (save) {
        StoreToPrefs();
    } else {
        LoadFromPrefs();
    }
    return 1;
}

void CQVPrefPage::OnCommandHelp() {
    zoq::platform::ui::openHelpFile(
        zoq::platform::ui::helpTopicPath("Bwh2.chm", helpTopic_).string(), this);
}

bool CQVPrefPage::onInitDialog() {
    // The fields must hold the stored values before the base class fills the controls from them.
    LoadFromPrefs();
    return Dialog::onInitDialog();
}

// Call this once the edit shows its value, because the spin takes its start from that text, or
// from `min` when the text is not a number.
void CQVPrefPage::attachSpin(int editId, int spinId, int min, int max) {
    auto* spin = control<QScrollBar>(spinId);
    auto* edit = control<QLineEdit>(editId);
    if (spin == nullptr || edit == nullptr) {
        return;
    }
    // An up-down control: its top arrow counts up.
    spin->setInvertedAppearance(true);
    spin->setInvertedControls(true);
    spin->setRange(min, max);
    bool ok = false;
    const int shown = edit->text().toInt(&ok);
    spin->setValue(ok ? shown : min);
    // Connected after setValue, so that setting up does not rewrite the edit. There is no loop
    // either: setText does not emit textEdited.
    QObject::connect(spin, &QScrollBar::valueChanged, edit,
                     [edit](int value) { edit->setText(QString::number(value)); });
    QObject::connect(edit, &QLineEdit::textEdited, spin, [spin](const QString& text) {
        bool valid = false;
        const int value = text.toInt(&valid);
        if (valid) {
            // Without the blocker the clamped value would overwrite what is being typed. With a
            // range of 1 to 25, typing 26 puts the spin at 25 but leaves 26 in the edit for the
            // range check to refuse.
            const QSignalBlocker quiet(spin);
            spin->setValue(value);
        }
    });
}

CInkWidthButton* CQVPrefPage::widthButton(int id) {
    return subclassInkControl<CInkWidthButton>(this, id);
}

CInkColorButton* CQVPrefPage::colorButton(int id) {
    return subclassInkControl<CInkColorButton>(this, id);
}

// Takes a control id and ignores one that is not found. In the pages this name hides QWidget's own
// setEnabled(bool).
void CQVPrefPage::setEnabled(int id, bool enabled) {
    if (QWidget* widget = control(id)) {
        widget->setEnabled(enabled);
    }
}

// --- CAppPrefPage -----------------------------------------------------------

CAppPrefPage::CAppPrefPage(QWidget* parent) : CQVPrefPage(templateId, "Prefapp.htm", parent) {}

void CAppPrefPage::LoadFromPrefs() {
    const auto& app = prefs().GetAppPrefs();
    undoLevels_ = static_cast<int>(app.GetUndoLevels());
    // The store counts seconds and the page whole minutes, so the remainder is dropped: 90 loads
    // as 1 and is saved as 60 even if the user changes nothing.
    minutes_ = static_cast<int>(app.GetAutoSaveInterval() / 60);
}

void CAppPrefPage::StoreToPrefs() {
    auto& app = prefs().GetAppPrefs();
    // The range checks have kept both numbers from being negative by now, so these casts to
    // unsigned cannot wrap.
    app.SetUndoLevels(static_cast<unsigned>(undoLevels_));
    app.SetAutoSaveInterval(static_cast<unsigned long>(minutes_) * 60);
}

bool CAppPrefPage::onInitDialog() {
    const bool result = CQVPrefPage::onInitDialog();
    attachSpin(IDC_UNDO_LEVELS, IDC_UNDO_SPIN, 1, 25);
    attachSpin(IDC_MINUTES, IDC_MINUTES_SPIN, 0, 100);
    setEnabled(IDC_ERASE_CACHE, prefs().GetFoldersPrefs().EraseTNCache() == 0);
    // The click raises the flag at once instead of waiting for a save, and the button is then
    // disabled because a second click would add nothing.
    onNotify(IDC_ERASE_CACHE, Notify::Clicked, [this] {
        eraseThumbnailCache();
        setEnabled(IDC_ERASE_CACHE, false);
    });
    return result;
}

void CAppPrefPage::doDataExchange(DataExchange& dx) {
    dx.number(IDC_UNDO_LEVELS, undoLevels_);
    // These limits repeat the ones given to attachSpin in onInitDialog; change both together.
    dx.range(IDC_UNDO_LEVELS, undoLevels_, 1, 25);
    dx.number(IDC_MINUTES, minutes_);
    dx.range(IDC_MINUTES, minutes_, 0, 100);
}

// --- CNotebookPrefPage ------------------------------------------------------

CNotebookPrefPage::CNotebookPrefPage(QWidget* parent)
    : CQVPrefPage(templateId, "Prefink.htm", parent) {}

void CNotebookPrefPage::LoadFromPrefs() {
    const auto& display = prefs().GetDisplaySettingsPrefs();
    color_ = display.GetDefaultInkColor();
    width_ = static_cast<int>(display.GetDefaultInkWidth());
    antiAliasing_ = display.IsAntiAliasing();
}

void CNotebookPrefPage::StoreToPrefs() {
    auto& display = prefs().GetDisplaySettingsPrefs();
    // Compared before the setters below overwrite the old values. Anti-aliasing is left out, so
    // changing it alone does not raise the flag.
    if (display.GetDefaultInkColor() != color_ ||
        static_cast<int>(display.GetDefaultInkWidth()) != width_) {
        eraseThumbnailCache();
    }
    display.SetDefaultInkColor(color_);
    display.SetDefaultInkWidth(width_);
    display.SetAntiAliasing(antiAliasing_);
}

bool CNotebookPrefPage::onInitDialog() {
    widthButton(IDC_WIDTH);
    // The palette setting is in place before the base class runs the first exchange, which hands
    // this button its colour.
    if (CInkColorButton* color = colorButton(IDC_COLOR)) {
        color->SetUsePalette(true);
    }
    return CQVPrefPage::onInitDialog();
}

void CNotebookPrefPage::doDataExchange(DataExchange& dx) {
    DDX_InkWidth(dx, widthButton(IDC_WIDTH), width_);
    DDX_InkColor(dx, colorButton(IDC_COLOR), color_);
    // The field is the index within the radio group that starts at this id: 0 for button 5254, 1
    // for 5255.
    dx.radio(IDC_ANTI_ALIASING, antiAliasing_);
}

// --- CLabelPrefPage ---------------------------------------------------------

CLabelPrefPage::CLabelPrefPage(QWidget* parent) : CQVPrefPage(templateId, "Preflab.htm", parent) {}

void CLabelPrefPage::LoadFromPrefs() {
    const auto& labels = prefs().GetLabelsPrefs();
    alternatives_ = labels.GetMarrinAltCount();
    // The page edits this copy of the types, so changes to several of them can wait here until
    // StoreToPrefs.
    types_.clear();
    for (int i = 0; i < labels.GetLabelTypeCount(); ++i) {
        types_.push_back(labels.GetLabelType(i));
    }
    // The list keeps the copy's order, so that its index is the type's.
    if (auto* combo = control<QComboBox>(IDC_TYPES)) {
        // Refilling moves the current index; unblocked, it would run onSelectionChanged on a
        // half-filled list once that handler is connected.
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const LabelType& type : types_) {
            combo->addItem(QString::fromStdString(type.name));
        }
    }
    showType(selected_);
}

void CLabelPrefPage::StoreToPrefs() {
    auto& labels = prefs().GetLabelsPrefs();
    labels.SetMarrinAltCount(alternatives_);
    // The type on show has its edits only in the fields; the others were put into types_ when the
    // selection left them.
    keepType(selected_);
    for (const LabelType& type : types_) {
        if (labels.SetLabelType(type) != 0) {
            eraseThumbnailCache();
        }
    }
}

bool CLabelPrefPage::onInitDialog() {
    widthButton(IDC_WIDTH);
    colorButton(IDC_COLOR);
    const bool result = CQVPrefPage::onInitDialog();
    attachSpin(IDC_ALTERNATIVES, IDC_ALTERNATIVES_SPIN, 1, 10);
    // Both handlers are connected last, so the first filling of the controls does not run them.
    onNotify(IDC_TYPES, Notify::SelChange, [this] { onSelectionChanged(); });
    onNotify(IDC_RECOGNIZE, Notify::Clicked, [this] { onRecognizeClicked(); });
    return result;
}

// Sets the fields and the enabling, but the values reach the controls only with the next
// updateData(false). With an index outside the list, such as 0 when there are no types, nothing
// changes.
void CLabelPrefPage::showType(int index) {
    if (index < 0 || index >= static_cast<int>(types_.size())) {
        return;
    }
    const LabelType& type = types_[static_cast<std::size_t>(index)];
    color_ = type.inkColor;
    width_ = static_cast<int>(type.inkWidth);
    recognize_ = type.recognize;
    setEnabled(IDC_RECOGNIZE, type.hasMarrinText != 0);
    setEnabled(IDC_ALTERNATIVES, type.hasMarrinText != 0 && type.recognize != 0);
}

void CLabelPrefPage::keepType(int index) {
    if (index < 0 || index >= static_cast<int>(types_.size())) {
        return;
    }
    LabelType& type = types_[static_cast<std::size_t>(index)];
    type.inkColor = color_;
    type.inkWidth = static_cast<unsigned>(width_);
    // A type without text keeps its own setting, whatever the disabled box shows.
    if (type.hasMarrinText != 0) {
        type.recognize = recognize_;
    }
}

void CLabelPrefPage::onSelectionChanged() {
    // selected_ still holds the previous index here, because the exchange below replaces it with
    // the new one while reading the previous type's controls. Going from 0 to 1 with a width of 5
    // on show, width_ becomes 5 and selected_ 1; keepType(0) saves the 5, then showType(1) loads
    // the other type's values.
    const int old = selected_;
    if (!updateData(true)) {
        return;
    }
    keepType(old);
    showType(selected_);
    updateData(false);
}

void CLabelPrefPage::onRecognizeClicked() {
    // Asks the box itself, since recognize_ is not refreshed until the next exchange.
    const auto* box = control<QAbstractButton>(IDC_RECOGNIZE);
    setEnabled(IDC_ALTERNATIVES, box != nullptr && box->isChecked());
}

void CLabelPrefPage::doDataExchange(DataExchange& dx) {
    dx.number(IDC_ALTERNATIVES, alternatives_);
    // One count serves all label types, so showType and keepType leave it alone.
    dx.range(IDC_ALTERNATIVES, alternatives_, 1, 10);
    dx.check(IDC_RECOGNIZE, recognize_);
    dx.selection(IDC_TYPES, selected_);
    DDX_InkWidth(dx, widthButton(IDC_WIDTH), width_);
    DDX_InkColor(dx, colorButton(IDC_COLOR), color_);
}
