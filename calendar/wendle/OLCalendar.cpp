/*
 * Reads and writes appointments in the Outlook calendar through an object model loaded as a
 * library. Initialize() resolves the two entry points, logs on and keeps the calendar folder's
 * items; Terminate() undoes this in reverse. Day entries are searched for within the first minute
 * of their day. GetFirstEntry() and GetNextEntry() walk a time range and leave the appointment
 * they reached in current_, which HasLink() and AddLink() then work on.
 */
#include "calendar/wendle/OLCalendar.h"

#include <cstdio>

#include "platform/locale/DateText.h"

using wendle::Seconds;

namespace {

outlook::LocalDateTime toLocal(Seconds time) {
    const std::tm date = wendle::localTime(time);
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1;
    // fromLocal() takes the same offsets off again.
    return {date.tm_year + 1900, date.tm_mon + 1, date.tm_mday,
            date.tm_hour,        date.tm_min,     date.tm_sec};
}

Seconds fromLocal(const outlook::LocalDateTime& time) {
    std::tm date{};
    date.tm_year = time.year - 1900;
    date.tm_mon = time.month - 1;
    date.tm_mday = time.day;
    date.tm_hour = time.hour;
    date.tm_min = time.minute;
    date.tm_sec = time.second;
    return wendle::toSeconds(date);
}

// The object model's library stays loaded until the process ends: its
// calendar parser keeps per-thread buffers whose clean-up code lives in it and
// runs when the worker thread ends, after the calendar is long closed.
const zoq::platform::SharedLibrary& outlookLibrary() {
    // The static is initialised once, even with several threads. A failed load is kept as an empty
    // library, so it is not tried again before the process restarts.
    static const zoq::platform::SharedLibrary library = [] {
        try {
            return zoq::platform::SharedLibrary::load(COLCalendar::kLibrary);
        } catch (const zoq::platform::PluginError&) {
            return zoq::platform::SharedLibrary();
        }
    }();
    return library;
}

}  // namespace

namespace wendle {

std::string filterDate(Seconds time) {
    const std::tm date = localTime(time);
    const QDate day(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
    char clock[16];
    // Seconds are dropped, so filters cut at whole minutes: 14:05:59 is written as 14:05.
    std::snprintf(clock, sizeof clock, " %02d:%02d", date.tm_hour, date.tm_min);
    return zoq::platform::locale::formatShortDate(day).toStdString() + clock;
}

std::string startFilter(Seconds from, Seconds to) {
    // The range is half open: an item starting at the minute of from matches, one starting at the
    // minute of to does not. A from of 00:00:01 is written as 00:00 and so takes in all-day
    // appointments, which start at midnight.
    return "[Start]>='" + filterDate(from) + "'" + "And [Start]<'" + filterDate(to) + "'";
}

std::string firstMinuteFilter(Seconds dayTime) {
    // Any moment of the day will do: 15:30 on 3 May gives the range from 00:00 to 00:01 on 3 May.
    // That is enough for all-day appointments and leaves out those that start later.
    std::tm date = localTime(dayTime);
    date.tm_hour = 0;
    date.tm_min = 0;
    date.tm_sec = 0;
    const Seconds midnight = toSeconds(date);
    date.tm_min = 1;
    return startFilter(midnight, toSeconds(date));
}

}  // namespace wendle

COLCalendar::~COLCalendar() {
    try {
        // An exception leaving a destructor would end the process, and the log-off inside
        // Terminate() may throw one.
        Terminate();
    } catch (const outlook::AutomationError&) {
        // Nothing to tell at this point.
    }
}

bool COLCalendar::present() {
    // Checks for the library and both entry points without creating the application or logging on.
    const auto& library = outlookLibrary();
    return library.loaded() && library.findSymbol(kOutlookCreateName) != nullptr &&
           library.findSymbol(kOutlookReleaseName) != nullptr;
}

int COLCalendar::Initialize(const std::string& viewer, const std::string& title,
                            const std::string& linkLabel, const std::string& marker) {
    if (ready_) {
        return 1;
    }
    viewer_ = viewer;
    title_ = title;
    linkLabel_ = linkLabel;
    marker_ = marker;
    const auto& library = outlookLibrary();
    if (!library.loaded()) {
        return 0;
    }
    auto* create =
        reinterpret_cast<OutlookCreateApplicationFunction*>(library.findSymbol(kOutlookCreateName));
    auto* release = reinterpret_cast<OutlookReleaseApplicationFunction*>(
        library.findSymbol(kOutlookReleaseName));
    if (create == nullptr || release == nullptr) {
        return 0;
    }
    outlook::Application* application = create(nullptr);
    if (application == nullptr) {
        return 0;
    }
    // With release as the deleter, the object goes back to the library that made it once the last
    // reference is dropped.
    application_ = std::shared_ptr<outlook::Application>(application, release);
    nameSpace_ = application_->GetNamespace("MAPI");
    nameSpace_->Logon();
    items_ = nameSpace_->GetDefaultFolder(outlook::olFolderCalendar)->GetItems();
    // Set last, so an exception from the calls above leaves the calendar not ready and
    // Initialize() can be called again.
    ready_ = true;
    return 1;
}

void COLCalendar::Terminate() {
    if (!ready_) {
        return;
    }
    // Cleared before anything can throw, so the destructor does not log off a second time after a
    // failed Logoff(). The item objects are dropped before the name space, and that before the
    // application.
    ready_ = false;
    current_.reset();
    items_.reset();
    nameSpace_->Logoff();
    nameSpace_.reset();
    application_.reset();
}

bool COLCalendar::isDayEntry(outlook::AppointmentItem& item) {
    // Subject and all-day flag are not enough: an attachment with the link label must be there
    // too, so a user's own all-day appointment with the same subject is not taken for a day entry.
    if (!item.AllDayEvent() || item.Subject() != title_ + marker_) {
        return false;
    }
    const auto attachments = item.GetAttachments();
    // The collection counts from 1, so two attachments are Item(1) and Item(2).
    for (int i = 1; i <= attachments->Count(); ++i) {
        if (attachments->Item(i)->DisplayName() == linkLabel_) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<outlook::AppointmentItem> COLCalendar::findDayEntry(Seconds dayTime) {
    for (auto item = items_->Find(wendle::firstMinuteFilter(dayTime)); item;
         item = items_->FindNext()) {
        if (isDayEntry(*item)) {
            return item;
        }
    }
    return nullptr;
}

bool COLCalendar::DayEntryExists(Seconds dayTime) {
    // A calendar that is not ready answers true, so false is given only after a real search.
    return !ready_ || findDayEntry(dayTime) != nullptr;
}

int COLCalendar::CreateDayEntry(Seconds dayTime, const std::string& filePath,
                                const std::string& /*arguments*/) {
    // The search keeps a second call for the same day from adding another entry; 0 stands for that
    // case as well as for a calendar that is not ready.
    if (!ready_ || findDayEntry(dayTime)) {
        return 0;
    }
    const auto item = application_->CreateItem(outlook::olAppointmentItem);
    item->Save();
    item->AllDayEvent(true);
    item->Subject(title_ + marker_);
    item->Body("");
    item->Location("");
    item->ReminderMinutesBeforeStart(1);
    item->ReminderSet(false);
    item->Start(toLocal(dayTime));
    item->Save();
    // By reference means the entry holds a link to filePath and not a copy. The label given here
    // is what isDayEntry() and HasLink() compare later, so entries made with another label are not
    // recognised.
    item->GetAttachments()->Add(filePath, outlook::olByReference, 11, linkLabel_);
    item->Save();
    return 1;
}

int COLCalendar::readCurrent(Seconds& start, Seconds& end) {
    // An empty current_ is the end of the walk; start and end then keep their old values.
    if (!current_) {
        return 0;
    }
    current_->Save();
    start = fromLocal(current_->Start());
    end = fromLocal(current_->End());
    return 1;
}

int COLCalendar::GetFirstEntry(Seconds from, Seconds to, Seconds& start, Seconds& end) {
    if (!ready_) {
        return 0;
    }
    // The range is fixed here for the whole walk, which is why GetNextEntry() ignores its own from
    // and to.
    current_ = items_->Find(wendle::startFilter(from, to));
    return readCurrent(start, end);
}

int COLCalendar::GetNextEntry(Seconds /*from*/, Seconds /*to*/, Seconds& start, Seconds& end) {
    if (!ready_ || !current_) {
        return 0;
    }
    // FindNext() carries on from the last Find() on items_. DayEntryExists() and CreateDayEntry()
    // search the same collection, so calling them between two steps would make the walk continue
    // with their filter.
    current_ = items_->FindNext();
    return readCurrent(start, end);
}

bool COLCalendar::HasLink() {
    if (!current_) {
        return false;
    }
    const auto attachments = current_->GetAttachments();
    for (int i = 1; i <= attachments->Count(); ++i) {
        if (attachments->Item(i)->DisplayName() == linkLabel_) {
            return true;
        }
    }
    return false;
}

int COLCalendar::AddLink(Seconds /*time*/, const std::string& filePath,
                         const std::string& /*arguments*/) {
    // Having nothing to add also counts as success. The HasLink() test keeps a repeated run from
    // attaching the file again and lengthening the subject once more.
    if (!current_ || HasLink()) {
        return 1;
    }
    current_->GetAttachments()->Add(filePath, outlook::olByReference, 11, linkLabel_);
    // The user's own subject is kept and only extended: "Lunch" with the marker "*" becomes
    // "Lunch*".
    current_->Subject(current_->Subject() + marker_);
    current_->Save();
    return 1;
}
