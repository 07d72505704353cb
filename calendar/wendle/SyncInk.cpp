/*
 * Brings handwritten ink into three calendars: for a day with ink it makes sure of a day entry
 * and, when set, links the entries during which ink was written. CSyncInk runs the calendars in
 * turn; for each, SynchronizeIt picks the first day, UpdateEntries takes one day over the pads,
 * and Process writes to the calendar. Progress lives in the profile, as the last completed day and
 * a mark per pad of the ink already seen. SetTexts must come before SynchronizeIt, since it reads
 * the settings and loads the calendar.
 */
#include "calendar/wendle/SyncInk.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "calendar/wendle/Installations.h"
#include "calendar/wendle/WendleFile.h"
#include "lumcore/pad/PadLayout.h"
#include "platform/resources/Prompter.h"

using wendle::DayBounds;
using wendle::InkArchive;
using wendle::InkPad;
using wendle::Seconds;

namespace {

// A plug-in that keeps answering entries must not hold the run for ever.
constexpr int kMaxEntriesPerDay = 10000;

// Why a pad could not be read, in words for the user, and what that means
// for the calendar.
std::string padErrorText(const std::string& fileName, const std::exception& failure) {
    std::string reason;
    if (fileName.empty()) {
        reason = "the archive gave no file for it";
    } else if (const auto* damaged = dynamic_cast<const Lumora::PadDamagedException*>(&failure)) {
        reason = "the file is damaged (" + damaged->damage().what + " at byte " +
                 std::to_string(damaged->damage().offset) + ")";
    } else {
        reason = failure.what();
    }
    return "Wendle could not read the pad \"" + fileName + "\": " + reason +
           ". Its ink stays out of the calendars until the pad can be read.";
}

}  // namespace

CCalendarIf::CCalendarIf(std::string_view section, const SyncServices& services)
    : services_(services), section_(section) {}

void CCalendarIf::SetTexts(const CalendarTexts& texts) {
    texts_ = texts;
    ReadSettings();
}

void CCalendarIf::ReadSettings() {
    const CWendleProfile& profile = services_.profile;
    enabled_ = profile.GetProfileInt(section_, kValueEnable, 0) != 0;
    activityLinks_ = profile.GetProfileInt(section_, kValueActivityLinks, 0) != 0;
    timeRange_ = profile.GetProfileInt(section_, kValueTimeRange, kDefaultTimeRange);
    // Own settings come before loading: CAlmIf unloads here when its file has changed, so that
    // LoadCalendar does not return early with the old one.
    ReadOwnSettings();
    if (enabled_) {
        LoadCalendar();
    } else {
        UnloadCalendar();
    }
}

void CCalendarIf::Reconfigure() {
    const bool wasReady = ready();
    ReadSettings();
    if (!wasReady && ready()) {
        SynchronizeIt();
    }
}

void CCalendarIf::SynchronizeIt() {
    if (!ready()) {
        return;
    }
    const CWendleProfile& profile = services_.profile;
    // The time is stored as a 32-bit int and read back unsigned: 2147483648 is kept as -2147483648
    // and comes back whole.
    const auto last =
        static_cast<std::uint32_t>(profile.GetProfileInt(section_, kValueLastUpdateTime, 0));
    padSpans_.clear();
    reported_.clear();
    // Ink can arrive for a day the last walk has passed (a second upload, a
    // second pad): the walk starts from the earliest ink appended since.
    std::optional<Seconds> earliest;
    // A profile that names no completed day walks all of the ink.
    const std::optional<InkMarks> marks =
        GetTimeRange(last != 0 ? readMarks() : InkMarks{}, &earliest);
    std::tm cursor{};
    // Older ink pulls the walk back: with day 10 completed and new ink on day 7 at 14:30, it
    // starts on day 7 at 00:00:01 and goes over days 8, 9 and 10 again.
    if (earliest && (last == 0 || *earliest < static_cast<Seconds>(last))) {
        cursor = wendle::localTime(*earliest);
        cursor.tm_hour = 0;
        cursor.tm_min = 0;
        cursor.tm_sec = 1;
    } else if (last != 0) {
        // Starts at the last completed day, not after it, as that day may have gained ink since.
        cursor = wendle::localTime(last);
    } else {
        return;  // no ink in the archive
    }
    const Seconds now = services_.now();
    // A day that did not complete ends the run: going on would move
    // "LastUpateTime" past it, and it would never be done again.
    while (wendle::toSeconds(cursor) < now) {
        if (!ready() || !UpdateEntries(wendle::dayBounds(cursor))) {
            return;
        }
        cursor = wendle::nextDay(cursor);
    }
    // Written only once the walk has reached the present. After a stopped run the old marks stand,
    // so the same ink counts as new and pulls the next walk back to its day. Ink appended during
    // the walk lies beyond these marks and is found next time.
    if (marks) {
        writeMarks(*marks);
    }
}

std::optional<CCalendarIf::InkMarks> CCalendarIf::GetTimeRange(const InkMarks& seen,
                                                               std::optional<Seconds>* earliest) {
    const std::unique_ptr<InkArchive> archive = services_.openArchive();
    std::int32_t count = 0;
    if (!archive || !archive->padCount(&count)) {
        return std::nullopt;
    }
    InkMarks marks;
    for (std::int32_t index = 1; index <= count; ++index) {
        const auto before = seen.find(index);
        std::string fileName;
        if (!archive->padFileName(index, &fileName)) {
            // The old mark is carried over because writeMarks replaces the whole list; dropped, it
            // would make all of the pad's ink count as new.
            if (before != seen.end()) {
                marks.insert(*before);
            }
            continue;
        }
        std::unique_ptr<InkPad> pad;
        try {
            pad = services_.openPad(fileName);
        } catch (const std::exception& failure) {
            reportUnreadable(fileName, padErrorText(fileName, failure));
            // Its ink is looked at again once it can be read.
            if (before != seen.end()) {
                marks.insert(*before);
            }
            continue;
        }
        padSpans_[index] = {fileName, pad->startTime(), pad->endTime()};
        // With a mark of 500 seen, a pad now at 800 is searched for ink after 500; one now at 300
        // is searched from 0.
        const std::int64_t mark = pad->inkMark();
        // A pad whose ink ends before its mark is no longer the pad that was
        // seen: all of its ink counts as new.
        const std::int64_t from =
            before != seen.end() && before->second <= mark ? before->second : 0;
        // A time of 0 stands for no new ink and must not win as the earliest.
        const Seconds time = pad->earliestInkAfter(from);
        if (time != 0 && (!*earliest || **earliest > time)) {
            *earliest = time;
        }
        marks[index] = mark;
    }
    return marks;
}

// Reads "1:500,2:800" as mark 500 for pad 1 and 800 for pad 2. An empty text gives no marks, so
// every pad is looked at whole. If an index comes twice, the later pair wins.
CCalendarIf::InkMarks CCalendarIf::readMarks() const {
    InkMarks marks;
    const std::string text = services_.profile.GetProfileString(section_, kValueInkMarks);
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::string_view pair = rest.substr(0, rest.find(','));
        // Takes the comma along with the pair; the last pair has none, hence the limit. From
        // "1:500,2:800" this drops 6 characters, then the 5 that are left.
        rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
        const auto colon = pair.find(':');
        std::int32_t index = 0;
        std::int64_t mark = 0;
        if (colon == std::string_view::npos ||
            std::from_chars(pair.data(), pair.data() + colon, index).ec != std::errc() ||
            std::from_chars(pair.data() + colon + 1, pair.data() + pair.size(), mark).ec !=
                std::errc()) {
            continue;  // a pad without a mark is looked at whole
        }
        marks[index] = mark;
    }
    return marks;
}

void CCalendarIf::writeMarks(const InkMarks& marks) const {
    std::string text;
    for (const auto& [index, mark] : marks) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(index) + ':' + std::to_string(mark);
    }
    services_.profile.WriteProfileString(section_, std::string(kValueInkMarks).c_str(),
                                         text.c_str());
}

bool CCalendarIf::UpdateEntries(const DayBounds& day) {
    const std::unique_ptr<InkArchive> archive = services_.openArchive();
    std::int32_t count = 0;
    if (!archive || !archive->padCount(&count)) {
        return false;
    }
    for (std::int32_t index = 1; index <= count; ++index) {
        std::string fileName;
        if (!archive->padFileName(index, &fileName)) {
            continue;
        }
        // The file name must match too, in case the index now names another pad. Both bounds count
        // as inside: for a day from 2000 to 3000, a pad whose ink ends at 2000 is opened and one
        // that ends at 1999 is skipped.
        const auto cached = padSpans_.find(index);
        if (services_.cachePadSpans && cached != padSpans_.end() &&
            cached->second.fileName == fileName &&
            (cached->second.start == 0 || cached->second.end < day.start ||
             cached->second.start > day.end)) {
            continue;
        }
        std::unique_ptr<InkPad> pad;
        try {
            pad = services_.openPad(fileName);
        } catch (const std::exception& failure) {
            reportUnreadable(fileName, padErrorText(fileName, failure));
            continue;
        }
        padSpans_[index] = {fileName, pad->startTime(), pad->endTime()};
        // The span only gives the outer ends: a pad with ink on Monday and Friday gets this far
        // for Wednesday too and must be turned away.
        if (!hasInkWithin(*pad, day.start, day.end)) {
            continue;
        }
        if (!Process(*pad, day, index, *archive)) {
            return false;
        }
    }
    // Saved only after the last pad, so the stored day is one that went through to its end. When
    // the walk was pulled back, the stored day moves back too, then forward again.
    services_.profile.WriteProfileInt(section_, kValueLastUpdateTime,
                                      static_cast<int>(static_cast<std::uint32_t>(day.start)));
    return true;
}

// With a range of 15, an entry from 10:00 to 11:00 becomes 9:45 to 11:15, so notes begun just
// before or finished just after it still count.
DayBounds CCalendarIf::widened(Seconds start, Seconds end) const {
    return {wendle::addMinutes(start, -timeRange_), wendle::addMinutes(end, timeRange_)};
}

bool CCalendarIf::hasInkWithin(const InkPad& pad, Seconds from, Seconds to) {
    return pad.firstPageWithin(from, to) < pad.pageCount();
}

void CCalendarIf::showMessage(std::string_view text) const {
    zoq::platform::prompt(text, zoq::platform::PromptButtons::Ok, zoq::platform::PromptIcon::Error,
                          texts_.caption);
}

// insert tells whether the name was new. GetTimeRange and then each UpdateEntries can fail on the
// same pad, but the user gets one message until SynchronizeIt clears the set.
void CCalendarIf::reportUnreadable(const std::string& fileName, std::string_view text) {
    if (reported_.insert(fileName).second) {
        showMessage(text);
    }
}

void CCalendarIf::showStop(std::string_view text) const {
    zoq::platform::prompt(text, zoq::platform::PromptButtons::Ok, zoq::platform::PromptIcon::Error,
                          texts_.caption);
}

CQuirenIf::CQuirenIf(const SyncServices& services, CalendarPlugin::Names names)
    : CCalendarIf(kSectionQuiren, services), plugin_(std::move(names)) {}

bool CQuirenIf::LoadCalendar() {
    return plugin_.load({texts_.title, texts_.linkLabel, texts_.marker, std::nullopt});
}

void CQuirenIf::UnloadCalendar() {
    plugin_.unload();
}

void CCalendarIf::ProcessWith(CCalendarApp& app, const InkPad& pad, const DayBounds& day,
                              std::int32_t padIndex) {
    // The calendars start what their entries name: the viewer as installed
    // here, not the command's "Leafwell.exe".
    const std::string program = wendle::installedViewer(texts_.viewer);
    app.CreateDayEntry(static_cast<long>(day.start), program.c_str(),
                       wendle::linkArguments(padIndex, day.start).c_str());
    if (!activityLinks_) {
        return;
    }
    long start = 0;
    long end = 0;
    int found = app.GetFirstEntry(day.start, day.end, start, end);
    // AddLink names no entry, so it must be called before GetNextEntry moves on. The link carries
    // the start of the widened span, the same time from which ink was searched.
    for (int entries = 0; found != 0 && entries < kMaxEntriesPerDay; ++entries) {
        const DayBounds span = widened(start, end);
        if (hasInkWithin(pad, span.start, span.end)) {
            app.AddLink(static_cast<long>(span.start), program.c_str(),
                        wendle::linkArguments(padIndex, span.start).c_str());
        }
        found = app.GetNextEntry(day.start, day.end, start, end);
    }
}

bool CQuirenIf::Process(const InkPad& pad, const DayBounds& day, std::int32_t padIndex,
                        InkArchive& /*archive*/) {
    try {
        ProcessWith(*plugin_.app(), pad, day, padIndex);
    } catch (unsigned long code) {
        showMessage(plugin_.message(code));
    } catch (const std::exception& error) {
        showMessage(error.what());
    }
    return true;
}

CalendarTexts calendarTexts(std::string viewer,
                            const std::function<std::string(unsigned id)>& lookup) {
    auto text = [&](unsigned id, std::string_view fallback) {
        std::string found = lookup ? lookup(id) : std::string();
        return found.empty() ? std::string(fallback) : found;
    };
    // The order is that of the fields in CalendarTexts; they are all strings, so a swap would
    // compile unnoticed.
    return {std::move(viewer),
            text(kStringTitle, kDefaultTitle),
            text(kStringLinkLabel, kDefaultLinkLabel),
            text(kStringMarker, ""),
            text(kStringAppTitle, "Wendle"),
            text(kStringOutlookConnect, "Wendle could not connect to Outlook: "),
            text(kStringOutlookUpdate, "Wendle could not update Outlook: ")};
}

CSyncInk::CSyncInk(SyncServices services, CalendarTexts texts)
    : CSyncInk(std::move(services), std::move(texts),
               {"ferngate.dll", kQuirenFactoryName, kQuirenReleaseName}) {}

// The calendars refer to services_, not to the parameter that was moved from, so services_ must
// stay declared before them. SetTexts then loads the calendars that are enabled; the planner is
// unloaded at once, as runAlmanor loads it for each run.
CSyncInk::CSyncInk(SyncServices services, CalendarTexts texts, CalendarPlugin::Names quirenPlugin,
                   CalendarPlugin::Names almanorPlugin)
    : services_(std::move(services)),
      texts_(std::move(texts)),
      quiren_(services_, std::move(quirenPlugin)),
      almanor_(services_, std::move(almanorPlugin)),
      outlook_(services_) {
    quiren_.SetTexts(texts_);
    almanor_.SetTexts(texts_);
    almanor_.UnloadCalendar();
    outlook_.SetTexts(texts_);
}

void CSyncInk::runAlmanor() {
    almanor_.SetTexts(texts_);
    almanor_.SynchronizeIt();
    almanor_.UnloadCalendar();
}

// Each calendar keeps its own last day and marks in its own section, so one that stops does not
// hold back the others.
void CSyncInk::DoIt() {
    quiren_.SynchronizeIt();
    runAlmanor();
    outlook_.SynchronizeIt();
}

// Quiren and Outlook run only if they have just become ready; the planner, not kept loaded in
// between, gets a full run each time it is enabled.
void CSyncInk::Reconfigure() {
    quiren_.Reconfigure();
    runAlmanor();
    outlook_.Reconfigure();
}

CAlmIf::CAlmIf(const SyncServices& services, CalendarPlugin::Names names)
    : CCalendarIf(kSectionAlmanor, services), plugin_(std::move(names)) {}

std::optional<std::string> CAlmIf::interfaceLibrary(int version, const std::string& programPath) {
    if (version != 5) {
        return std::string("almapi32.dll");
    }
    // The product's own library, by the ELF name of "almapi32.dll". Nothing
    // is deleted or copied: program folders are read-only here.
    const std::filesystem::path own = std::filesystem::path(programPath) / "libalmapi32.so";
    std::error_code error;
    // An empty path would otherwise look for the library in the working directory. The error_code
    // form answers false instead of throwing.
    if (programPath.empty() || !std::filesystem::is_regular_file(own, error)) {
        return std::nullopt;
    }
    return own.string();
}

void CAlmIf::ReadOwnSettings() {
    file_ = services_.profile.GetProfileString(section_, kValueFile);
    // A loaded plug-in stays with the file it was given, so another file needs a fresh load, which
    // ReadSettings does next. A change of letter case alone is ignored.
    if (ready() && !wendle::equalNoCase(file_, loadedFile_)) {
        UnloadCalendar();
    }
}

bool CAlmIf::LoadCalendar() {
    if (ready()) {
        return true;
    }
    const AlmanorInstallation installation = AlmanorInstallation::detect();
    const auto library = interfaceLibrary(installation.version, installation.programPath);
    if (!library) {
        return false;
    }
    // The plug-in binds the interface library that is already loaded, so it
    // must be visible to the libraries loaded after it.
    try {
        interface_ = zoq::platform::SharedLibrary::load(
            *library, zoq::platform::SharedLibrary::Scope::global);
    } catch (const zoq::platform::PluginError&) {
        return false;
    }
    if (!plugin_.load({texts_.title, texts_.linkLabel, texts_.marker, file_})) {
        interface_ = zoq::platform::SharedLibrary();
        return false;
    }
    loadedFile_ = file_;
    return true;
}

// The plug-in goes first, since it is bound to the interface library. The destructor calls this
// for the same reason: interface_ is declared after plugin_ and would otherwise be destroyed
// before it.
void CAlmIf::UnloadCalendar() {
    plugin_.unload();
    interface_ = zoq::platform::SharedLibrary();
}

bool CAlmIf::Process(const InkPad& pad, const DayBounds& day, std::int32_t padIndex,
                     InkArchive& /*archive*/) {
    try {
        ProcessWith(*plugin_.app(), pad, day, padIndex);
    } catch (const std::exception& error) {
        showMessage(error.what());
        return false;
    }
    return true;
}

COutlookIf::COutlookIf(const SyncServices& services) : CCalendarIf(kSectionOutlook, services) {}

bool COutlookIf::LoadCalendar() {
    if (ready()) {
        return true;
    }
    // Without Outlook nothing is shown and the setting stays on; an automation error below instead
    // tells the user and turns it off.
    if (!COLCalendar::present()) {
        return false;
    }
    calendar_ = std::make_unique<COLCalendar>();
    try {
        if (calendar_->Initialize(texts_.viewer, texts_.title, texts_.linkLabel, texts_.marker) ==
            0) {
            UnloadCalendar();
            return false;
        }
    } catch (const outlook::AutomationError& error) {
        calendar_.reset();
        disable(texts_.connectFailed, error.what());
        return false;
    }
    return true;
}

void COutlookIf::UnloadCalendar() {
    calendar_.reset();  // terminates; its errors are dropped
}

// Stores the calendar as off, so that later ReadSettings calls do not try again and repeat the
// message until it is enabled anew.
void COutlookIf::disable(std::string_view prefix, std::string_view error) {
    showStop(std::string(prefix) + "\"" + std::string(error) + "\"");
    services_.profile.WriteProfileInt(section_, kValueEnable, 0);
    enabled_ = false;
}

bool COutlookIf::Process(const InkPad& pad, const DayBounds& day, std::int32_t padIndex,
                         InkArchive& archive) {
    try {
        // One day entry serves the day: it opens the first pad that got one made, and later pads
        // find it there. The link file is asked for only when needed, and without one no entry is
        // made.
        if (!calendar_->DayEntryExists(day.start)) {
            const std::string arguments = wendle::linkArguments(padIndex, day.start);
            if (const auto file = wendle::GetWendleFile(&archive, texts_.viewer, arguments,
                                                        padIndex, day.start)) {
                calendar_->CreateDayEntry(day.start, file->string(), arguments);
            }
        }
        if (!activityLinks_) {
            return true;
        }
        Seconds start = 0;
        Seconds end = 0;
        int found = calendar_->GetFirstEntry(day.start, day.end, start, end);
        for (int entries = 0; found != 0 && entries < kMaxEntriesPerDay; ++entries) {
            const DayBounds span = widened(start, end);
            // HasLink keeps an appointment at one link, both when a second pad has ink in it and
            // when a day is walked again. It looks at the current item, so it must come before
            // GetNextEntry.
            if (hasInkWithin(pad, span.start, span.end) && !calendar_->HasLink()) {
                const std::string arguments = wendle::linkArguments(padIndex, span.start);
                if (const auto file = wendle::GetWendleFile(&archive, texts_.viewer, arguments,
                                                            padIndex, span.start)) {
                    calendar_->AddLink(span.start, file->string(), arguments);
                }
            }
            found = calendar_->GetNextEntry(day.start, day.end, start, end);
        }
    } catch (const outlook::AutomationError& error) {
        disable(texts_.updateFailed, error.what());
        UnloadCalendar();
        return false;
    }
    return true;
}
