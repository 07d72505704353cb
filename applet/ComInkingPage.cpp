/*
 * Collects the user's requests about upload type, pad type, new pad and clock, and carries out
 * those that applyToDevice handles. Clicks only set flags and mark the page modified; nothing goes
 * to the notepad until applyToDevice runs. showDeviceState fills the controls from the notepad's
 * state and from the transfer program's list of pad types, with filling_ raised so that the
 * filling is not taken for user input. afterApply then drops the requests, so each one holds for a
 * single Apply.
 */
#include "applet/ComInkingPage.h"

#include <QAbstractButton>
#include <QComboBox>

#include "applet/CComTabletSheet.h"
#include "applet/CFilePagesReminderDlg.h"
#include "applet/CleanupDlg.h"
#include "applet/SlatewiseIds.h"
#include "applet/SlatewiseResourcesAccess.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "quenby/client/QuenbyClient.h"

namespace {

using zoq::platform::formatMessage;
using zoq::platform::resourceString;
using zoq::platform::ui::Notify;
namespace client = quenby::client;

// The three upload type ids must stay consecutive and in this order: the code reaches them as
// kUploadType0 + type, for instance 1078 + 2 = 1080.
enum Control {
    kNewPad = 1075,
    kSync = 1076,
    kClock = 1077,
    kUploadType0 = 1078,
    kUploadType1 = 1079,
    kUploadType2 = 1080,
    kCleanup = 1087,
    kPadTypes = 1099,
};

enum Message : unsigned {
    kBadUploadType = 7016,
    kNoNewPad = 7056,
    kStartingPad = 7061,
    kPadRefused = 7062,
};

// Each call creates its own Application object. Failures come out as exceptions, which
// loadPadTypes absorbs and applyToDevice passes on.
std::shared_ptr<client::PadTypes> padTypes() {
    std::shared_ptr<client::Application> application;
    checkCom(client::Application::Create(&application), "QUENBYLib::Application");
    std::shared_ptr<client::PadTypes> types;
    return comObject(application->get_PadTypes(&types), types, "IApplication");
}

}  // namespace

ComInkingPage::ComInkingPage(bool bringToFront, const SlatewiseServices& services)
    : ComSlatewisePage(kTemplate, bringToFront, services, "Dpinkwi.htm") {}

bool ComInkingPage::onInitDialog() {
    connectHandlers();
    ComSlatewisePage::onInitDialog();
    if (auto* button = control<QAbstractButton>(kSync)) {
        button->setIcon(slatewise::icon(slatewise::kClockIcon));
    }
    if (auto* button = control<QAbstractButton>(kNewPad)) {
        button->setIcon(slatewise::icon(slatewise::kNewPadIcon));
    }
    return true;
}

int ComInkingPage::chosenUploadType() const {
    // Relies on at most one button being checked: type 2 gives 2 * 1 + 0 = 2, type 1 gives 0 + 1 =
    // 1, and type 0 or no button gives 0.
    return 2 * int(isChecked(kUploadType2)) + int(isChecked(kUploadType1));
}

void ComInkingPage::updatePending() {
    // Recomputed from the flags rather than only raised, so a request that is ticked and then
    // unticked leaves nothing pending.
    pendingDeviceChanges_ = syncRequested_ || newPadRequested_ || uploadTypeChanged_;
}

void ComInkingPage::connectHandlers() {
    for (int type = 0; type < 3; ++type) {
        // type is captured by value because the loop variable is gone by the time a click arrives.
        onNotify(kUploadType0 + type, Notify::Clicked, [this, type] {
            // Going back to the type the notepad already has withdraws the change: with 1 stored,
            // clicking 2 and then 1 ends with the flag down.
            uploadTypeChanged_ = storedUploadType_ != type;
            updatePending();
            if (uploadTypeChanged_) {
                setModified(true);
            }
        });
    }
    onNotify(kNewPad, Notify::Clicked, [this] {
        newPadRequested_ = isChecked(kNewPad);
        updatePending();
        if (newPadRequested_) {
            // The reminder appears when the box is ticked, not when it is cleared, and is skipped
            // once it has been hidden.
            if (!CFilePagesReminderDlg::isHidden()) {
                CFilePagesReminderDlg().doModal();
            }
            setModified(true);
        }
    });
    onNotify(kSync, Notify::Clicked, [this] {
        syncRequested_ = isChecked(kSync);
        updatePending();
        if (syncRequested_) {
            setModified(true);
        }
    });
    onNotify(kPadTypes, Notify::SelChange, [this] {
        // loadPadTypes changes this combo too; filling_ keeps its changes from marking the page
        // modified.
        if (!filling_ && selectedPadType() != currentPadType_) {
            setModified(true);
            pendingDeviceChanges_ = true;
        }
    });
    onNotify(kCleanup, Notify::Clicked, [] { CleanupDlg().doModal(); });
}

std::string ComInkingPage::selectedPadType() const {
    const auto* combo = control<QComboBox>(kPadTypes);
    return combo != nullptr && combo->currentIndex() >= 0 ? combo->currentText().toStdString()
                                                          : std::string();
}

void ComInkingPage::showDeviceState(glyphon::IDuvAdedozState* state) {
    // Taken before the controls are touched and written back at the end, so events raised by the
    // filling cannot alter it.
    bool pending = pendingDeviceChanges_;
    // A state can be present without a working device. Then the controls are switched off and the
    // clock shows the default time; with no state at all it is given 0.
    const bool online = deviceOk_ && state != nullptr;
    std::int32_t clock = 0;
    filling_ = true;
    if (online) {
        using State = glyphon::IDuvAdedozState;
        clock = readOr(*state, &State::get_CurrTimeSecs, std::int32_t{0});
        for (int id :
             {int(kUploadType0), int(kUploadType1), int(kUploadType2), int(kNewPad), int(kSync)}) {
            enableControl(id, true);
        }
        // All three are cleared first, so a stored value outside 0 to 2, such as 3, leaves no
        // button checked and is reported in a message with its number.
        for (int type = 0; type < 3; ++type) {
            setCheck(kUploadType0 + type, false);
        }
        storedUploadType_ = readOr(*state, &State::get_UploadType, std::int16_t{0});
        if (storedUploadType_ >= 0 && storedUploadType_ <= 2) {
            setCheck(kUploadType0 + storedUploadType_, true);
        } else {
            zoq::platform::ui::messageBox(
                formatMessage(resourceString(kBadUploadType), {storedUploadType_}));
        }
        // loadPadTypes stands on the left on purpose: with the operands swapped, a pending change
        // would short-circuit the call and the combo would not be filled.
        pending = loadPadTypes() || pending;
    } else {
        if (state != nullptr) {
            clock = readOr(*state, &glyphon::IDuvAdedozState::get_DefaultTimeSec, std::int32_t{0});
        }
        for (int id : {int(kUploadType0), int(kUploadType1), int(kUploadType2), int(kNewPad),
                       int(kSync), int(kPadTypes)}) {
            enableControl(id, false);
        }
    }
    setControlTextById(kClock, notepadClockText(clock));
    filling_ = false;
    pendingDeviceChanges_ = pending;
    if (pending) {
        setModified(true);
    }
}

bool ComInkingPage::loadPadTypes() {
    auto* combo = control<QComboBox>(kPadTypes);
    if (combo == nullptr) {
        return false;
    }
    // Must be read before clear(), which discards the selection.
    const QString remembered = combo->currentIndex() >= 0 ? combo->currentText() : QString();
    combo->clear();
    bool changedChoice = false;
    try {
        const auto types = padTypes();
        std::int32_t count = 0;
        checkCom(types->get_Count(&count), "IPadTypes");
        // The collection counts from 1, so the last index is count itself.
        for (std::int32_t index = 1; index <= count; ++index) {
            std::shared_ptr<client::PadType> type;
            comObject(types->get_Item(zoq::platform::com::Variant::fromI4(index), &type), type,
                      "IPadTypes");
            std::string name;
            checkCom(type->get_Name(&name), "IPadType");
            combo->addItem(QString::fromStdString(name));
        }
        std::shared_ptr<client::PadType> current;
        checkCom(types->get_CurrentType(&current), "IPadTypes");
        currentPadType_.clear();
        if (current) {
            checkCom(current->get_Name(&currentPadType_), "IPadType");
        }
        // Finds the first row that begins with the given text, ignoring case, or -1 if there is
        // none.
        const auto startsWith = [&](const QString& prefix) {
            for (int row = 0; row < combo->count(); ++row) {
                if (combo->itemText(row).startsWith(prefix, Qt::CaseInsensitive)) {
                    return row;
                }
            }
            return -1;
        };
        // The user's choice stays; else the transfer program's current type.
        // Nothing was chosen on the first display, so that is no change.
        int row = remembered.isEmpty() ? -1 : startsWith(remembered);
        if (row < 0 && !currentPadType_.empty()) {
            row = startsWith(QString::fromStdString(currentPadType_));
            // Suppose the user had A5, which is no longer listed, and the program's current type
            // is A4: A4 is selected and the result is true. With nothing remembered the result is
            // false.
            changedChoice =
                row >= 0 && !remembered.isEmpty() && remembered.toStdString() != currentPadType_;
        }
        // Qt selects the first item added to an empty combo by itself, so the index is set even
        // when row is -1, which clears that selection.
        combo->setCurrentIndex(row);
        combo->setEnabled(true);
    } catch (const std::exception&) {
        // Without the transfer program the page stays usable; only the choice of pad type is
        // switched off, and no change is reported.
        combo->setEnabled(false);
        currentPadType_.clear();
    }
    return changedChoice;
}

// Sends only what differs, in a fixed order: upload type, pad type, then the new pad, so that the
// pad is started with the type just chosen in place.
void ComInkingPage::applyToDevice(glyphon::IDuvAdedoz& device) {
    const int chosen = chosenUploadType();
    if (syncRequested_) {
        setCheck(kSync, false);
    }
    try {
        if (chosen != storedUploadType_) {
            checkCom(device.setUploadType(static_cast<std::int16_t>(chosen)), "IDuvAdedoz");
            if (CComTabletSheet* sheet = tabletSheet()) {
                sheet->markChanged();
            }
        }
        const std::string padType = selectedPadType();
        if (padType != currentPadType_) {
            checkCom(padTypes()->put_CurrentType(padType), "IPadTypes");
            // Updated only after the call succeeded, so a refused type still counts as different
            // at the next Apply.
            currentPadType_ = padType;
        }
        if (newPadRequested_) {
            busy().setMessage(kStartingPad);
            const auto hr = device.changePad();
            checkCom(hr, "IDuvAdedoz");
            // checkCom lets other success codes through, and such a code means that the call
            // worked but the notepad did not start a pad.
            if (hr != glyphon::S_OK) {
                showMessage(resourceString(kPadRefused));
            }
            // Unticked even after a refusal, since afterApply takes a ticked box as a request that
            // was never handled.
            setCheck(kNewPad, false);
        }
    } catch (...) {
        // Reached when any step above failed, even before changePad was tried. The user learns
        // that no pad was started, and the original failure still goes on to the caller.
        if (isChecked(kNewPad)) {
            setCheck(kNewPad, false);
            showMessage(resourceString(kNoNewPad));
        }
        throw;
    }
}

void ComInkingPage::afterApply() {
    // applyToDevice unticks the box on success and on failure, so a box still ticked here means
    // that the request was not carried out.
    if (isChecked(kNewPad)) {
        setCheck(kNewPad, false);
        showMessage(resourceString(kNoNewPad));
    }
    newPadRequested_ = syncRequested_ = uploadTypeChanged_ = false;
}
