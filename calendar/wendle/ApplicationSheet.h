#pragma once

#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/wendle/Installations.h"
#include "calendar/wendle/WendleProfile.h"
#include "platform/ui/framework/PropertySheet.h"

namespace zoq::platform::ui {
class SpinButton;
}

// How the settings pages and the first-run detection find the calendar
// products. The defaults ask the registry and the Outlook library; tests
// give their own.
struct CalendarDetection {
    std::function<bool()> quiren;
    std::function<AlmanorInstallation()> almanor;
    // Whether Outlook is there; the Outlook page asks it on a thread of its
    // own, since starting the application can take a while.
    std::function<bool()> outlook;
    // Waits for the Outlook answer for up to a second while the busy dialog's
    // events are processed; true when the answer is there.
    std::function<bool(std::future<bool>&)> waitStep;

    static CalendarDetection system();
};

// The page of one calendar product: "Enable", the activity-links choice and
// the "TimeRange" slack in minutes, kept in the product's profile section.
// Controls are enabled only when the product is installed (and, besides
// "Enable", only when it is enabled). Apply writes the section and tells the
// worker through `settingsChanged`.
class CCalendarPage : public zoq::platform::ui::PropertyPage {
public:
    struct Layout {
        int dialog;
        int enable;
        int firstRadio;  // the second radio button is firstRadio + 1
        int timeRange;
        int spin;
        std::vector<int> others;  // enabled with the settings
        const char* helpTopic;
        std::string_view section;
    };

    CCalendarPage(Layout layout, CWendleProfile profile, const CalendarDetection& detection,
                  std::function<void()> settingsChanged);

    bool onInitDialog() override;
    bool onApply() override;
    void onHelp() override;

    // Detects the product and enables the controls; a "TimeRange" above 60
    // becomes 30.
    void updateControls();
    bool productFound() const { return found_; }

protected:
    virtual bool detectProduct() = 0;
    virtual void readOwnSettings() {}
    virtual void writeOwnSettings() {}
    // False keeps the sheet open on the page.
    virtual bool checkApply() { return true; }
    void setEnabledControl(int id, bool enabled);
    bool isChecked(int id) const;

    Layout layout_;
    CWendleProfile profile_;
    const CalendarDetection& detection_;

private:
    std::function<void()> settingsChanged_;
    zoq::platform::ui::SpinButton* spin_ = nullptr;
    bool found_ = false;
};

class CQuirenPage : public CCalendarPage {
public:
    CQuirenPage(CWendleProfile profile, const CalendarDetection& detection,
                std::function<void()> settingsChanged);

protected:
    bool detectProduct() override;
};

class CAlmanorPage : public CCalendarPage {
public:
    static constexpr int kFileEdit = 1008;
    static constexpr int kBrowse = 1009;

    CAlmanorPage(CWendleProfile profile, const CalendarDetection& detection,
                 std::function<void()> settingsChanged);

    bool onInitDialog() override;
    void onBrowse();

protected:
    bool detectProduct() override;
    void readOwnSettings() override;
    void writeOwnSettings() override;
    bool checkApply() override;

private:
    AlmanorInstallation installation_;
};

class COutlookPage : public CCalendarPage {
public:
    COutlookPage(CWendleProfile profile, const CalendarDetection& detection,
                 std::function<void()> settingsChanged);

protected:
    // On a thread, with the busy dialog counting the seconds.
    bool detectProduct() override;
};

// The settings sheet: one page per calendar product.
class CApplicationSheet : public zoq::platform::ui::PropertySheet {
public:
    CApplicationSheet(const CWendleProfile& profile, const CalendarDetection& detection,
                      const std::function<void()>& settingsChanged, QWidget* owner);

    CQuirenPage& quirenPage() { return quiren_; }
    CAlmanorPage& almanorPage() { return almanor_; }
    COutlookPage& outlookPage() { return outlook_; }

private:
    CQuirenPage quiren_;
    CAlmanorPage almanor_;
    COutlookPage outlook_;
};

namespace wendle {
// A file dialog filter of the form "Text (*.a)| *.a|All (*.*)|*.*||" as Qt
// writes it: "Text (*.a);;All (*.*)".
std::string qtFileFilter(std::string_view filter);
}  // namespace wendle

// Resources of the sheet and its dialogs.
inline constexpr unsigned kStringSheetCaption = 61207;
inline constexpr unsigned kStringAlmanorNoFile = 61211;
inline constexpr unsigned kStringAlmanorNoFileCaption = 61212;
inline constexpr unsigned kStringAlmanor5Files = 61213;
inline constexpr unsigned kStringAllFiles = 61214;
inline constexpr unsigned kStringAlmanor6Files = 61216;
inline constexpr unsigned kStringFileDialogError = 61222;
inline constexpr unsigned kStringOutlookBusy = 61224;
inline constexpr int kBusyDialog = 133;
inline constexpr int kBusyText = 1033;
inline constexpr const char* kHelpFile = "Bwh2.chm";
