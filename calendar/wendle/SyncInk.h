#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "calendar/wendle/CalendarPlugin.h"
#include "calendar/wendle/CalendarWork.h"
#include "calendar/wendle/DayTime.h"
#include "calendar/wendle/InkArchive.h"
#include "calendar/wendle/OLCalendar.h"
#include "calendar/wendle/WendleProfile.h"

// What a run needs from outside: the profile, the archive, the pad files and
// the clock. The programs pass the real ones, tests stand-ins.
struct SyncServices {
    CWendleProfile profile = makeWendleProfile();
    wendle::ArchiveOpener openArchive;
    wendle::PadOpener openPad;
    std::function<wendle::Seconds()> now;
    // Keep each pad's first and last ink time for the run and skip, without
    // opening it, a pad whose ink misses the day.
    bool cachePadSpans = true;
};

// The texts every calendar is given: the viewer command, and the day entry's
// title, the link's label and the marker of linked entries.
struct CalendarTexts {
    std::string viewer;
    std::string title;
    std::string linkLabel;
    std::string marker;
    std::string caption;        // of the message boxes
    std::string connectFailed;  // Outlook could not be reached: before the error text
    std::string updateFailed;   // Outlook failed while updating: before the error text
};

// The share of the synchronisation run that all calendars have: walk the
// archive day by day from the last completed day to today, and for every pad
// with ink on a day make sure of its day entry and link the day's entries
// during which ink was written.
class CCalendarIf {
public:
    CCalendarIf(std::string_view section, const SyncServices& services);
    virtual ~CCalendarIf() = default;
    CCalendarIf(const CCalendarIf&) = delete;
    CCalendarIf& operator=(const CCalendarIf&) = delete;

    // Takes the texts and reads the settings.
    void SetTexts(const CalendarTexts& texts);
    // Reads the section's settings and loads or unloads the calendar.
    void ReadSettings();
    // ReadSettings, and a run at once when the calendar has just become ready.
    void Reconfigure();
    void SynchronizeIt();

    virtual bool LoadCalendar() = 0;
    virtual void UnloadCalendar() = 0;
    virtual bool ready() const = 0;

    const std::string& section() const { return section_; }
    bool enabled() const { return enabled_; }

protected:
    // Settings of one calendar beyond the shared ones, read before the
    // calendar is loaded or unloaded.
    virtual void ReadOwnSettings() {}
    // A plug-in's share of Process: the day entry, then the activity links.
    void ProcessWith(CCalendarApp& app, const wendle::InkPad& pad, const wendle::DayBounds& day,
                     std::int32_t padIndex);
    // Every readable pad's ink mark, by item index.
    using InkMarks = std::map<std::int32_t, std::int64_t>;
    // Looks at every pad for ink appended beyond its mark in `seen` (all of a
    // pad without one): sets `earliest` to the earliest such time (nullopt
    // when there is none) and answers the pads' marks as they are now, or
    // nullopt when the archive cannot be reached.
    std::optional<InkMarks> GetTimeRange(const InkMarks& seen,
                                         std::optional<wendle::Seconds>* earliest);
    InkMarks readMarks() const;
    void writeMarks(const InkMarks& marks) const;
    // One day over every pad; true when the day completed ("LastUpateTime"
    // then names it).
    bool UpdateEntries(const wendle::DayBounds& day);
    // One pad and day; false stops the day.
    virtual bool Process(const wendle::InkPad& pad, const wendle::DayBounds& day,
                         std::int32_t padIndex, wendle::InkArchive& archive) = 0;

    // The entry span widened by "TimeRange" minutes on both sides.
    wendle::DayBounds widened(wendle::Seconds start, wendle::Seconds end) const;
    static bool hasInkWithin(const wendle::InkPad& pad, wendle::Seconds from, wendle::Seconds to);
    void showMessage(std::string_view text) const;
    void showStop(std::string_view text) const;
    // A pad that cannot be read, once a run.
    void reportUnreadable(const std::string& fileName, std::string_view text);

    // The pads' ink spans for one run, by item index and file name.
    struct PadSpan {
        std::string fileName;
        wendle::Seconds start;
        wendle::Seconds end;
    };
    std::map<std::int32_t, PadSpan> padSpans_;
    std::set<std::string> reported_;

    const SyncServices& services_;
    std::string section_;
    CalendarTexts texts_;
    bool enabled_ = false;
    bool activityLinks_ = false;
    int timeRange_ = kDefaultTimeRange;
};

// The groupware calendar, through the Ferngate plug-in.
class CQuirenIf : public CCalendarIf {
public:
    explicit CQuirenIf(const SyncServices& services,
                       CalendarPlugin::Names names = {"ferngate.dll", kQuirenFactoryName,
                                                      kQuirenReleaseName});
    ~CQuirenIf() override { UnloadCalendar(); }

    bool LoadCalendar() override;
    void UnloadCalendar() override;
    bool ready() const override { return plugin_.ready(); }

protected:
    bool Process(const wendle::InkPad& pad, const wendle::DayBounds& day, std::int32_t padIndex,
                 wendle::InkArchive& archive) override;

private:
    CalendarPlugin plugin_;
};

// The planner, through the Ashlund plug-in and the planner interface library
// it binds. The plug-in is loaded for each run and reconfiguration only.
class CAlmIf : public CCalendarIf {
public:
    explicit CAlmIf(const SyncServices& services,
                    CalendarPlugin::Names names = {"Ashlund.dll", kAlmFactoryName,
                                                   kAlmReleaseName});
    ~CAlmIf() override { UnloadCalendar(); }

    bool LoadCalendar() override;
    void UnloadCalendar() override;
    bool ready() const override { return plugin_.ready(); }

    // The interface library for an installation: the product's own for
    // version 5 ("<Path>/libalmapi32.so"; none when it is missing), else the
    // suite's "almapi32.dll".
    static std::optional<std::string> interfaceLibrary(int version, const std::string& programPath);

protected:
    void ReadOwnSettings() override;
    bool Process(const wendle::InkPad& pad, const wendle::DayBounds& day, std::int32_t padIndex,
                 wendle::InkArchive& archive) override;

private:
    CalendarPlugin plugin_;
    zoq::platform::SharedLibrary interface_;
    std::string file_;        // "File" as read
    std::string loadedFile_;  // the file the plug-in was loaded with
};

// The Outlook calendar, through its object model. Day entries and links are
// calendar link files attached to the appointments.
class COutlookIf : public CCalendarIf {
public:
    explicit COutlookIf(const SyncServices& services);
    ~COutlookIf() override { UnloadCalendar(); }

    bool LoadCalendar() override;
    void UnloadCalendar() override;
    bool ready() const override { return calendar_ != nullptr && calendar_->ready(); }

protected:
    bool Process(const wendle::InkPad& pad, const wendle::DayBounds& day, std::int32_t padIndex,
                 wendle::InkArchive& archive) override;

private:
    void disable(std::string_view prefix, std::string_view error);

    std::unique_ptr<COLCalendar> calendar_;
};

// Text resources of the run, with the defaults used when WendleRes has none.
inline constexpr unsigned kStringTitle = 61217;
inline constexpr unsigned kStringLinkLabel = 61218;
inline constexpr unsigned kStringMarker = 61219;
inline constexpr unsigned kStringAppTitle = 61208;
inline constexpr unsigned kStringOutlookConnect = 61220;
inline constexpr unsigned kStringOutlookUpdate = 61221;
inline constexpr std::string_view kDefaultTitle = "Handwritten notes taken on this day";
inline constexpr std::string_view kDefaultLinkLabel = "Click here to view handwritten notes";

// The texts of a run: the viewer command and the resource strings that
// `lookup` finds (an empty one takes the default).
CalendarTexts calendarTexts(std::string viewer,
                            const std::function<std::string(unsigned id)>& lookup);

// One run over every calendar, and the reaction to changed settings. Lives on
// the worker thread.
class CSyncInk : public CalendarWork {
public:
    CSyncInk(SyncServices services, CalendarTexts texts);
    // The calendars with a groupware or planner plug-in other than Ferngate
    // and Ashlund (tests).
    CSyncInk(SyncServices services, CalendarTexts texts, CalendarPlugin::Names quirenPlugin,
             CalendarPlugin::Names almanorPlugin = {"Ashlund.dll", kAlmFactoryName,
                                                    kAlmReleaseName});

    void DoIt() override;
    void Reconfigure() override;

    CQuirenIf& quiren() { return quiren_; }
    CAlmIf& almanor() { return almanor_; }
    COutlookIf& outlook() { return outlook_; }

private:
    // The planner's share of a run or reconfiguration: loaded for it only.
    void runAlmanor();

    SyncServices services_;
    CalendarTexts texts_;
    CQuirenIf quiren_;
    CAlmIf almanor_;
    COutlookIf outlook_;
};
