/*
 * Runs the settings sheet, moving each product's settings between its profile section and the
 * controls of its page. The common page loads the controls, detects the product, enables what
 * applies and, on Apply, checks the input before it writes and calls settingsChanged. The product
 * pages supply detection and, where needed, settings and checks of their own through virtual
 * methods. Detection comes in as callbacks, and the one for Outlook runs on a thread while the
 * user interface keeps processing events.
 */
#include "calendar/wendle/ApplicationSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QWhatsThis>
#include <chrono>
#include <filesystem>
#include <thread>

#include "calendar/wendle/OLCalendar.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/controls/SpinButton.h"
#include "platform/ui/framework/BusyDialog.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DataExchange.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/framework/ReplaceControl.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr int kMaxTimeRange = 60;
constexpr int kMaxTimeRangeChars = 9;
// The common dialogs' error for a name that is not a valid file name.
constexpr unsigned long kInvalidFileName = 12290;
constexpr int kFileDialogRetries = 2;

std::string text(unsigned id) {
    return zoq::platform::resourceString(id);
}

// Waits in short slices and handles pending events between them, so the busy dialog stays alive
// while the calling thread waits.
bool waitOneSecond(std::future<bool>& answer) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
        if (answer.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Asks once more without waiting, since the answer may have come while the last events were
    // handled.
    return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The number at the start of a text, as a C reader takes it; nullopt when
// there is none.
std::optional<long> leadingNumber(std::string_view text) {
    // Skips blanks and tabs, then reads digits up to the first other character: " 45 min" gives
    // 45, while "abc", "-5" and an empty text give nullopt.
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    long value = 0;
    bool digits = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        digits = true;
        // updateControls passes at most nine characters, and 999999999 fits even a 32-bit long, so
        // the value cannot overflow.
        value = value * 10 + (text[at] - '0');
    }
    return digits ? std::optional<long>(value) : std::nullopt;
}

}  // namespace

CalendarDetection CalendarDetection::system() {
    // The values fill the members by position. For Quiren only the found flag is kept, but Almanor
    // passes its whole result on because its page also needs the version and folder.
    return {[] { return QuirenInstallation::detect().found; }, AlmanorInstallation::detect,
            COLCalendar::present, waitOneSecond};
}

// The base class is built first, so layout.dialog is read before layout is moved into its member.
// The detection is held by reference and must outlive the page. No detection happens here, because
// virtual calls would not yet reach the derived page.
CCalendarPage::CCalendarPage(Layout layout, CWendleProfile profile,
                             const CalendarDetection& detection,
                             std::function<void()> settingsChanged)
    : ui::PropertyPage(layout.dialog),
      layout_(std::move(layout)),
      profile_(std::move(profile)),
      detection_(detection),
      settingsChanged_(std::move(settingsChanged)) {}

bool CCalendarPage::onInitDialog() {
    if (!ui::PropertyPage::onInitDialog()) {
        return false;
    }
    const std::string_view section = layout_.section;
    setChecked(layout_.enable, profile_.GetProfileInt(section, kValueEnable, 0) != 0);
    // Reduced to 0 or 1 because it is added to the first radio button's id. Another nonzero value
    // from the profile would otherwise pick a wrong control.
    const int links = profile_.GetProfileInt(section, kValueActivityLinks, 0) != 0 ? 1 : 0;
    setChecked(layout_.firstRadio + links, true);
    spin_ = static_cast<ui::SpinButton*>(
        ui::replaceControl(this, layout_.spin, new ui::SpinButton));  // owned by the page
    if (spin_ != nullptr) {
        spin_->setBuddy(control<QLineEdit>(layout_.timeRange));
        spin_->setRange(0, kMaxTimeRange);
        spin_->setPos(profile_.GetProfileInt(section, kValueTimeRange, kDefaultTimeRange));
    }
    if (auto* edit = control<QLineEdit>(layout_.timeRange)) {
        edit->setMaxLength(kMaxTimeRangeChars);
    }
    readOwnSettings();
    updateControls();
    // The handlers are attached after the controls are filled, so loading the profile does not run
    // them.
    onNotify(layout_.enable, ui::Notify::Clicked, [this] {
        updateControls();
        setModified();
    });
    for (const int radio : {layout_.firstRadio, layout_.firstRadio + 1}) {
        onNotify(radio, ui::Notify::Clicked, [this] { setModified(); });
    }
    onNotify(layout_.timeRange, ui::Notify::Changed, [this] { setModified(); });
    setModified(false);
    return true;
}

void CCalendarPage::updateControls() {
    // Detection runs again on every call, and so on each click on the enable box. On the Outlook
    // page each of these brings up the busy dialog.
    found_ = detectProduct();
    setEnabledControl(layout_.enable, found_);
    // If the product is not found, its settings are disabled but the check mark stays as it was,
    // and Apply writes it back unchanged.
    const bool on = found_ && isChecked(layout_.enable);
    for (const int id : {layout_.firstRadio, layout_.firstRadio + 1, layout_.timeRange}) {
        setEnabledControl(id, on);
    }
    if (spin_ != nullptr) {
        spin_->setEnabled(on);
    }
    for (const int id : layout_.others) {
        setEnabledControl(id, on);
    }
    auto* edit = control<QLineEdit>(layout_.timeRange);
    if (edit == nullptr) {
        return;
    }
    const std::string typed = edit->text().left(kMaxTimeRangeChars).toStdString();
    // A text without a leading number counts as the default here and is left as typed. "60" also
    // stays, while "75" is replaced.
    if (leadingNumber(typed).value_or(kDefaultTimeRange) > kMaxTimeRange) {
        edit->setText(QString::number(kDefaultTimeRange));
    }
}

bool CCalendarPage::onApply() {
    // Comes first because it may clear the enable box, whose state is written below, or keep the
    // user on the page.
    if (!checkApply()) {
        return false;
    }
    int timeRange = 0;
    ui::DataExchange exchange(this, true);
    // Reads the number and holds it to 0 to 60. On failure the method returns before anything is
    // written to the profile.
    const bool valid = exchange.run([&] {
        exchange.number(layout_.timeRange, timeRange);
        exchange.range(layout_.timeRange, timeRange, 0, kMaxTimeRange);
    });
    if (!valid) {
        return false;
    }
    const std::string_view section = layout_.section;
    profile_.WriteProfileInt(section, kValueEnable, isChecked(layout_.enable) ? 1 : 0);
    // Only the second radio button is asked: 1 means that it is chosen, 0 covers all else.
    profile_.WriteProfileInt(section, kValueActivityLinks,
                             isChecked(layout_.firstRadio + 1) ? 1 : 0);
    profile_.WriteProfileInt(section, kValueTimeRange, timeRange);
    writeOwnSettings();
    setModified(false);
    // Called after all values are written, so that a receiver that reads the profile finds the new
    // ones.
    if (settingsChanged_) {
        settingsChanged_();
    }
    return true;
}

void CCalendarPage::onHelp() {
    // Ends the question-mark cursor mode that the sheet's context help button starts. It does
    // nothing when that mode is not active.
    QWhatsThis::leaveWhatsThisMode();
    const std::filesystem::path page = ui::helpTopicPath(kHelpFile, layout_.helpTopic);
    if (!page.empty()) {
        ui::openHelpFile(page.string());
    }
}

void CCalendarPage::setEnabledControl(int id, bool enabled) {
    // An id without a control in the dialog is passed over.
    if (QWidget* widget = control(id)) {
        widget->setEnabled(enabled);
    }
}

bool CCalendarPage::isChecked(int id) const {
    // The cast gives null for a missing control and for one that is not a button, and both then
    // count as not checked.
    const auto* button = qobject_cast<const QAbstractButton*>(control(id));
    return button != nullptr && button->isChecked();
}

// The braces fill Layout by position: dialog 106, enable box 1000, first radio button 1022 and
// thus 1023 for the second, edit field 1001 and spin button 1002. The inner list holds further
// controls that are enabled along with them.
CQuirenPage::CQuirenPage(CWendleProfile profile, const CalendarDetection& detection,
                         std::function<void()> settingsChanged)
    : CCalendarPage({106, 1000, 1022, 1001, 1002, {1018, 1029}, "Utpqn.htm", kSectionQuiren},
                    std::move(profile), detection, std::move(settingsChanged)) {}

bool CQuirenPage::detectProduct() {
    // A detection without this callback counts as the product not being there.
    return detection_.quiren && detection_.quiren();
}

CAlmanorPage::CAlmanorPage(CWendleProfile profile, const CalendarDetection& detection,
                           std::function<void()> settingsChanged)
    : CCalendarPage({107,
                     1004,
                     1025,
                     1006,
                     1007,
                     {1019, 1020, 1030, kFileEdit, kBrowse},
                     "Utpal.htm",
                     kSectionAlmanor},
                    std::move(profile), detection, std::move(settingsChanged)) {}

bool CAlmanorPage::onInitDialog() {
    if (!CCalendarPage::onInitDialog()) {
        return false;
    }
    // The base class has by now filled the file field and run the detection, so onBrowse finds
    // installation_ set.
    onNotify(kBrowse, ui::Notify::Clicked, [this] { onBrowse(); });
    onNotify(kFileEdit, ui::Notify::Changed, [this] { setModified(); });
    setModified(false);
    return true;
}

bool CAlmanorPage::detectProduct() {
    // The whole result is kept, not just the flag, because onBrowse takes the version and the
    // files folder from it.
    installation_ = detection_.almanor ? detection_.almanor() : AlmanorInstallation();
    return installation_.found;
}

void CAlmanorPage::readOwnSettings() {
    if (auto* edit = control<QLineEdit>(kFileEdit)) {
        edit->setMaxLength(260);
        edit->setText(
            QString::fromStdString(profile_.GetProfileString(kSectionAlmanor, kValueFile)));
    }
}

void CAlmanorPage::writeOwnSettings() {
    const auto* edit = control<QLineEdit>(kFileEdit);
    const std::string file = edit != nullptr ? edit->text().toStdString() : std::string();
    // data() passes on a bare pointer without a length, so kValueFile must stay a null-terminated
    // text.
    profile_.WriteProfileString(kSectionAlmanor, kValueFile.data(), file.c_str());
}

// A file is demanded only while the product is enabled. With the box cleared, any text in the
// field is accepted and saved.
bool CAlmanorPage::checkApply() {
    if (!isChecked(layout_.enable)) {
        return true;
    }
    const auto* edit = control<QLineEdit>(kFileEdit);
    const std::string file = edit != nullptr ? edit->text().toStdString() : std::string();
    std::error_code error;
    // With the error code argument, a path that cannot be examined counts as no file instead of
    // throwing.
    if (!file.empty() && std::filesystem::is_regular_file(file, error)) {
        return true;
    }
    // OK brings the user back to the page to choose a file, with nothing written. Any other answer
    // turns the product off and lets Apply go on.
    if (ui::messageBox(text(kStringAlmanorNoFile), ui::MB_OKCANCEL | ui::MB_ICONINFORMATION,
                       text(kStringAlmanorNoFileCaption), this) == ui::IDOK) {
        return false;
    }
    setChecked(layout_.enable, false);
    // Clearing the box from code is followed by this call so that the settings below it are
    // disabled too.
    updateControls();
    return true;
}

void CAlmanorPage::onBrowse() {
    auto* edit = control<QLineEdit>(kFileEdit);
    if (edit == nullptr) {
        return;
    }
    // Every version other than 5 is treated as 6, also when no installation was found.
    const bool version5 = installation_.version == 5;
    ui::FileDialogRequest request;
    request.fileName = edit->text().toStdString();
    // Without a file name the dialog starts in the installation's folder with a pattern for the
    // matching files.
    if (request.fileName.empty()) {
        request.fileName = installation_.filesFolder() + (version5 ? "/*.al5" : "/*.al6");
    }
    request.filter =
        wendle::qtFileFilter(version5 ? text(kStringAlmanor5Files) + " (*.al5)| *.al5|" +
                                            text(kStringAllFiles) + "(*.*)|*.*||"
                                      : text(kStringAlmanor6Files) + " (*.al6)| *.al6|" +
                                            text(kStringAllFiles) + "(*.*)|*.*||");
    // A name the dialog cannot take is dropped and the dialog shown again, at
    // most twice more. Qt's own dialog never reports that error.
    ui::FileDialogResult result = ui::fileDialogResult(request, this);
    for (int retry = 0; result.error == kInvalidFileName && retry < kFileDialogRetries; ++retry) {
        request.fileName.clear();
        result = ui::fileDialogResult(request, this);
    }
    // Cancelling gives neither a path nor an error, so nothing happens. A name still refused after
    // the retries is passed over silently as well, and other errors are shown with their number.
    if (result.path) {
        edit->setText(QString::fromStdString(*result.path));
        setModified();
    } else if (result.error != 0 && result.error != kInvalidFileName) {
        ui::messageBox(zoq::platform::formatMessage(text(kStringFileDialogError), {result.error}),
                       ui::MB_OK, {}, this);
    }
}

COutlookPage::COutlookPage(CWendleProfile profile, const CalendarDetection& detection,
                           std::function<void()> settingsChanged)
    : CCalendarPage({108, 1011, 1027, 1013, 1014, {1021, 1031}, "Utmso.htm", kSectionOutlook},
                    std::move(profile), detection, std::move(settingsChanged)) {}

bool COutlookPage::detectProduct() {
    if (!detection_.outlook) {
        return false;
    }
    const std::string waiting = text(kStringOutlookBusy);
    ui::BusyDialog busy(kBusyDialog, kBusyText, waiting);
    busy.createBusy(this);
    busy.setText(waiting);
    busy.showBusy();
    // The thread shares nothing with the page but its answer.
    std::promise<bool> answer;
    std::future<bool> result = answer.get_future();
    // The thread gets its own copy of the callback but only a reference to the promise, a local of
    // this method. The method must therefore not return before the thread has ended.
    std::thread detector([&answer, presence = detection_.outlook] {
        bool found = false;
        // An exception leaving the thread would end the program. Caught here, it counts as "not
        // found", and the answer is still set so that the loop below can finish.
        try {
            found = presence();
        } catch (...) {
            found = false;
        }
        answer.set_value(found);
    });
    const auto wait = detection_.waitStep ? detection_.waitStep : waitOneSecond;
    // There is no upper limit: the loop runs until the answer is there. The count goes up with
    // each wait that ends without one, so the first such wait shows 1.
    for (long seconds = 1; !wait(result); ++seconds) {
        busy.setText(waiting + "  " + std::to_string(seconds));
        busy.showBusy();
    }
    // Destroying a thread that was not joined would end the program. The answer is already set, so
    // this takes little time.
    detector.join();
    busy.hideBusy();
    return result.get();
}

// The three pages share the caller's detection by reference, so it must outlive the sheet, while
// each page keeps its own copy of the profile object.
CApplicationSheet::CApplicationSheet(const CWendleProfile& profile,
                                     const CalendarDetection& detection,
                                     const std::function<void()>& settingsChanged, QWidget* owner)
    : ui::PropertySheet(text(kStringSheetCaption), owner),
      quiren_(profile, detection, settingsChanged),
      almanor_(profile, detection, settingsChanged),
      outlook_(profile, detection, settingsChanged) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    // The pages are members of the sheet, so addPage gets pointers to objects that live as long as
    // the sheet itself.
    addPage(&quiren_);
    addPage(&almanor_);
    addPage(&outlook_);
}

namespace wendle {

std::string qtFileFilter(std::string_view filter) {
    // Cuts the text at the bars. "Text (*.a)| *.a|All (*.*)|*.*||" gives five parts, the last one
    // empty because of the closing double bar.
    std::vector<std::string_view> parts;
    while (!filter.empty()) {
        const std::size_t bar = filter.find('|');
        parts.push_back(filter.substr(0, bar));
        if (bar == std::string_view::npos) {
            break;
        }
        filter.remove_prefix(bar + 1);
    }
    std::string result;
    // Takes the parts in pairs of name and patterns. A last part without a partner, like the empty
    // one above, is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string_view name = parts[i];
        std::string_view patterns = parts[i + 1];
        while (!patterns.empty() && patterns.front() == ' ') {
            patterns.remove_prefix(1);
        }
        if (name.empty() && patterns.empty()) {
            break;
        }
        if (!result.empty()) {
            result += ";;";
        }
        result += name;
        // Qt reads the patterns from the parentheses, so they are added only where the name has
        // none: "Text|*.a" becomes "Text (*.a)". Otherwise the name's own parentheses decide and
        // the pattern part is not used.
        if (name.find('(') == std::string_view::npos) {
            result += " (" + std::string(patterns) + ")";
        }
    }
    return result;
}

}  // namespace wendle
