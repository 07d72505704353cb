#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "applet/CQVBusyDlg.h"
#include "applet/SlatewiseServices.h"
#include "platform/ui/framework/PropertySheet.h"

class CComTabletSheet;

// A step of Apply that failed and says so in its own words (what failed and
// what becomes of the user's changes).
class ApplyFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The notepad's clock as every page shows it: date and time in the user's
// locale, or "unknown" when there is no clock to show (0).
std::string notepadClockText(std::int64_t seconds);

// The base of every page: the conversation with the notepad. A page reads the
// notepad's state when it is created and whenever it is shown after a failure
// or a reset; Apply opens the notepad, lets the page send its changes, sets
// the notepad's clock and reads again. Progress and errors appear in the
// page's busy dialog.
class ComSlatewisePage : public zoq::platform::ui::PropertyPage {
public:
    ComSlatewisePage(int templateId, bool bringToFront, const SlatewiseServices& services,
                     std::string helpTopic);
    ~ComSlatewisePage() override;

    // Overrides, in the order Apply runs them.
    virtual void prepareApply() {}
    virtual void applyToDevice(glyphon::IDuvAdedoz& device) = 0;
    virtual void afterApply() {}
    virtual void refreshFromDevice();
    // `state` is null when the notepad could not be read.
    virtual void showDeviceState(glyphon::IDuvAdedozState* state) = 0;

    // Reads the notepad's state; null after a failure (which it shows).
    std::shared_ptr<glyphon::IDuvAdedozState> getDeviceState();
    void reportDeviceError(std::int32_t code);
    // Why the notepad failed, as a phrase for a longer message.
    static std::string deviceErrorReason(std::int32_t code);

    bool onInitDialog() override;
    bool onApply() override;
    void onShowPage() override;
    void onHelp() override;

    bool deviceOk() const { return deviceOk_; }
    bool pendingDeviceChanges() const { return pendingDeviceChanges_; }
    CQVBusyDlg& busy() { return *busy_; }
    const SlatewiseServices& services() const { return services_; }

protected:
    // Whether the page keeps its changes when Apply fails, until they are
    // sent or the sheet is cancelled (else it shows the notepad's state again).
    virtual bool keepsUnsentChanges() const { return false; }
    CComTabletSheet* tabletSheet() const;
    // The page's modified state is set and Apply must reach the notepad.
    void markModifiedAndPending();
    // Shows `text` in the busy dialog and waits while it is read.
    void showMessage(const std::string& text);
    // Shows the busy dialog with `text` for the wait, then hides it.
    void flashMessage(const std::string& text);
    // 7013 with 7049: a failure that carries no description.
    static std::string otherFailureText();

    // Helpers on the page's controls by id.
    void enableControl(int id, bool enabled);
    void showControl(int id, bool shown);
    bool isChecked(int id) const;
    void setCheck(int id, bool checked);
    void setControlTextById(int id, const std::string& text);
    std::string controlTextById(int id) const;

    bool deviceOk_ = false;
    bool pendingDeviceChanges_ = false;
    std::int64_t contactTimeSeen_ = 0;
    std::int64_t resetTimeSeen_ = 0;

private:
    const SlatewiseServices& services_;
    bool bringToFront_;
    std::string helpTopic_;
    std::unique_ptr<CQVBusyDlg> busy_;
};
