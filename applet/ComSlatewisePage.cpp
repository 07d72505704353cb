/*
 * Carries the conversation with the notepad for the pages built on it, and gives them helpers that
 * reach controls by id. A read goes from refreshFromDevice through getDeviceState to the page's
 * showDeviceState, which gets null after a failure. An Apply goes from prepareApply through
 * applyToDevice to afterApply and ends with such a read; without pending device changes it stops
 * after prepareApply. deviceOk_ holds the outcome of the latest contact and, with the sheet's
 * contact and reset times, decides in onShowPage whether the page reads again.
 */
#include "applet/ComSlatewisePage.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include "applet/CComTabletSheet.h"
#include "applet/SlatewiseIds.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/HelpFile.h"

namespace {

using zoq::platform::formatMessage;
using zoq::platform::resourceString;

constexpr const char* kHelpFile = "Bwh2.chm";
constexpr std::size_t kMaxBusyText = 511;
constexpr std::int32_t kUnknownError = -1;
constexpr std::int32_t kResponseTimedOut = 10;

}  // namespace

std::string notepadClockText(std::int64_t seconds) {
    if (seconds <= 0) {
        return resourceString(slatewise::kUnknownClock);
    }
    return QLocale()
        .toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat)
        .toStdString();
}

// The services are kept by reference, so they must outlive the page. The busy dialog object exists
// from here on but is set up only in onInitDialog.
ComSlatewisePage::ComSlatewisePage(int templateId, bool bringToFront,
                                   const SlatewiseServices& services, std::string helpTopic)
    : PropertyPage(templateId),
      services_(services),
      bringToFront_(bringToFront),
      helpTopic_(std::move(helpTopic)),
      busy_(std::make_unique<CQVBusyDlg>()) {}

ComSlatewisePage::~ComSlatewisePage() = default;

CComTabletSheet* ComSlatewisePage::tabletSheet() const {
    return CComTabletSheet::of(*this);
}

bool ComSlatewisePage::onInitDialog() {
    PropertyPage::onInitDialog();
    // refreshFromDevice below reports in the busy dialog, so this comes first. The refresh also
    // calls the derived page's showDeviceState, so a derived onInitDialog must prepare whatever
    // that needs before it calls this one.
    busy_->createBusy(this);
    if (bringToFront_ && sheet() != nullptr) {
        sheet()->raise();
        sheet()->activateWindow();
    }
    refreshFromDevice();
    return true;
}

void ComSlatewisePage::refreshFromDevice() {
    const auto state = getDeviceState();
    showDeviceState(state.get());
}

// deviceOk_ turns true only once the state is in hand, so an exception on the way leaves it false.
// Both handlers also drop the state, so a null result and a false deviceOk_ go together.
std::shared_ptr<glyphon::IDuvAdedozState> ComSlatewisePage::getDeviceState() {
    busy_->setMessage(slatewise::kContacting);
    busy_->showBusy();
    deviceOk_ = false;
    std::shared_ptr<glyphon::IDuvAdedozState> state;
    try {
        std::shared_ptr<glyphon::IDuvAdedoz> device;
        const auto manager = glyphonManager(services_);
        auto hr = manager->get_DuvAdedoz(&device);
        comObject(hr, device, "IDuvAdedozManager");
        hr = device->get_DuvAdedozState(&state);
        checkCom(hr, "IDuvAdedoz");
        if (!state) {
            // A call that succeeds without giving a state counts as a failure too. The handler
            // shows the general failure text, not this one.
            throw std::runtime_error("the notepad gave no state");
        }
        deviceOk_ = true;
    } catch (const ComFailure&) {
        state.reset();
        showMessage(resourceString(slatewise::kUnreachable));
    } catch (const std::exception&) {
        state.reset();
        showMessage(otherFailureText());
    }
    busy_->hideBusy();
    if (CComTabletSheet* sheet = tabletSheet()) {
        sheet->markContact(deviceOk_);
    }
    return state;
}

bool ComSlatewisePage::onApply() {
    prepareApply();
    if (!pendingDeviceChanges_) {
        return true;
    }
    busy_->setMessage(slatewise::kContacting);
    busy_->showBusy();
    deviceOk_ = false;
    // The manager outlives the device, whose last error is read below.
    std::shared_ptr<glyphon::IDuvAdedozManager> manager;
    std::shared_ptr<glyphon::IDuvAdedoz> device;
    // ApplyFailure is a std::runtime_error, so its handler must stay ahead of the one for
    // std::exception, which would replace its words with the general text.
    try {
        manager = glyphonManager(services_);
        const auto hr = manager->get_DuvAdedoz(&device);
        comObject(hr, device, "IDuvAdedozManager");
        applyToDevice(*device);
        // The clock is set on each Apply that gets this far. A failure here counts as a failed
        // Apply, although the page's own changes were already sent.
        checkCom(device->setPermitClock(1), "IDuvAdedoz");
        checkCom(device->setClock(), "IDuvAdedoz");
        deviceOk_ = true;
    } catch (const ApplyFailure& failure) {
        showMessage(failure.what());
    } catch (const ComFailure&) {
        // The device object knows why it failed; without one the reason is
        // unknown. A failing read of that reason leaves it unknown too.
        std::int32_t code = kUnknownError;
        if (device && glyphon::FAILED(device->get_LastError(&code))) {
            code = kUnknownError;
        }
        reportDeviceError(code);
    } catch (const std::exception&) {
        showMessage(otherFailureText());
    }
    // The notepad takes one connection at a time: this one goes before the
    // steps below open their own.
    device.reset();
    manager.reset();
    // Changes that did not reach the notepad stay for the next Apply.
    const bool keep = !deviceOk_ && keepsUnsentChanges();
    pendingDeviceChanges_ = keep;
    afterApply();
    busy_->hideBusy();
    refreshFromDevice();
    if (CComTabletSheet* sheet = tabletSheet()) {
        sheet->markContact(deviceOk_);
    }
    setModified(keep);
    // Set again because the page's showDeviceState, which the refresh calls, may have changed the
    // mark.
    pendingDeviceChanges_ = keep;
    return true;
}

std::string ComSlatewisePage::deviceErrorReason(std::int32_t code) {
    if (code == kUnknownError) {
        return resourceString(slatewise::kNoReason);
    }
    if (code == kResponseTimedOut) {
        return resourceString(slatewise::kTimedOutText);
    }
    return formatMessage(resourceString(slatewise::kErrorReason), {code});
}

// Changes only the text and waits; onApply has opened the dialog before this call and hides it
// afterwards.
void ComSlatewisePage::reportDeviceError(std::int32_t code) {
    if (code == kUnknownError) {
        busy_->setMessage(slatewise::kUnknownDeviceError);
    } else if (code == kResponseTimedOut) {
        busy_->setText(formatMessage(resourceString(slatewise::kTimedOut),
                                     {resourceString(slatewise::kTimedOutText)}));
    } else {
        busy_->setText(formatMessage(resourceString(slatewise::kDeviceErrorCode), {code}));
    }
    services_.sleep(slatewise::kMessageMs);
}

// A page takes over the sheet's latest result only while its own is good. For example, a page that
// saw contact time 100 and now finds 140 with a failed result sets deviceOk_ to false and reads
// again; with a good result it keeps what it shows. A page whose own read failed tries again
// whenever it is shown, and a newer reset forces a read whatever the result.
void ComSlatewisePage::onShowPage() {
    CComTabletSheet* sheet = tabletSheet();
    if (sheet == nullptr) {
        return;
    }
    const bool resetNewer = sheet->lastResetTime() > resetTimeSeen_;
    if (resetNewer) {
        resetTimeSeen_ = sheet->lastResetTime();
    }
    if (deviceOk_ && contactTimeSeen_ < sheet->lastContactTime()) {
        contactTimeSeen_ = sheet->lastContactTime();
        deviceOk_ = sheet->lastResult();
    }
    if (!deviceOk_ || resetNewer) {
        refreshFromDevice();
    }
}

void ComSlatewisePage::onHelp() {
    const auto page = zoq::platform::ui::helpTopicPath(kHelpFile, helpTopic_);
    if (!page.empty()) {
        zoq::platform::ui::openHelpFile(page.string());
    }
}

void ComSlatewisePage::markModifiedAndPending() {
    setModified(true);
    pendingDeviceChanges_ = true;
}

// The dialog must already be open, since this neither shows nor hides it; flashMessage does both.
// Text beyond 511 bytes is cut.
void ComSlatewisePage::showMessage(const std::string& text) {
    busy_->setText(text.substr(0, kMaxBusyText));
    services_.sleep(slatewise::kMessageMs);
}

void ComSlatewisePage::flashMessage(const std::string& text) {
    busy_->setText(text.substr(0, kMaxBusyText));
    busy_->showBusy();
    services_.sleep(slatewise::kMessageMs);
    busy_->hideBusy();
}

std::string ComSlatewisePage::otherFailureText() {
    return formatMessage(resourceString(slatewise::kOtherFailure),
                         {resourceString(slatewise::kNoDescription)});
}

void ComSlatewisePage::enableControl(int id, bool enabled) {
    if (QWidget* widget = control(id)) {
        widget->setEnabled(enabled);
    }
}

void ComSlatewisePage::showControl(int id, bool shown) {
    if (QWidget* widget = control(id)) {
        widget->setVisible(shown);
    }
}

bool ComSlatewisePage::isChecked(int id) const {
    const auto* button = control<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void ComSlatewisePage::setCheck(int id, bool checked) {
    if (auto* button = control<QAbstractButton>(id)) {
        // Radio buttons in one group may all be cleared only without
        // exclusivity.
        const bool exclusive = button->autoExclusive();
        button->setAutoExclusive(false);
        button->setChecked(checked);
        button->setAutoExclusive(exclusive);
    }
}

// A missing control, or one that is no edit, label or button, is passed over without an error.
void ComSlatewisePage::setControlTextById(int id, const std::string& text) {
    const QString value = QString::fromStdString(text);
    QWidget* widget = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(value);
    }
}

// Reads only edits and labels: a button gives an empty string, although setControlTextById can set
// its text.
std::string ComSlatewisePage::controlTextById(int id) const {
    QWidget* widget = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text().toStdString();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text().toStdString();
    }
    return {};
}
