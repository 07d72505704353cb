/*
 * Keeps day notes and activity links in the groupware calendar through one session that Initialize
 * opens and Terminate ends; ready_ is true in between and lets the calendar operations through.
 * GetFirstEntry fills entries_ and resets current_, GetNextEntry moves current_ on, and AddLink
 * changes the entry current_ stands on, so a search has to come before a link. Day entries and
 * links share addButton, which builds the button from linkFormula and throws the status of a
 * refused formula. Seconds and groupware date-times are converted by way of local time.
 */
#include "calendar/ferngate/QuirenCalendar.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/locale/DateText.h"

namespace {

// Closes an opened entry on every way out, a raised formula status included.
class OpenEntry {
public:
    // Holds only a reference, so the entry must outlive the guard.
    explicit OpenEntry(QRCalendarEntry& entry) : entry_(entry) { entry_.Open(); }
    ~OpenEntry() { entry_.Close(); }
    OpenEntry(const OpenEntry&) = delete;
    OpenEntry& operator=(const OpenEntry&) = delete;

private:
    QRCalendarEntry& entry_;
};

// Runs from 00:01 to 23:59 of the local day that dayTime falls in, so two times on one day give
// the same span.
QRDatetimeRange dayRange(long dayTime) {
    QRDatetimeRange span{ferngate::toDatetime(dayTime), ferngate::toDatetime(dayTime)};
    span.begin.SetTime(0, 1, 0, 0);
    span.end.SetTime(23, 59, 0, 0);
    return span;
}

}  // namespace

namespace ferngate {

std::string linkFormula(std::string_view application, std::string_view arguments) {
    std::string formula = "@Command([Execute];\"";
    for (const char c : application) {
        // C:\a is written as C:\\a; a bare quote would end the quoted program name early.
        if (c == '\\' || c == '"') {
            formula += '\\';
        }
        formula += c;
    }
    formula += "\"; \"";
    formula += arguments;
    formula += "\")";
    return formula;
}

QRDatetime toDatetime(long time) {
    const std::time_t seconds = time;
    std::tm local{};
    localtime_r(&seconds, &local);
    const QDateTime value(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                          QTime(local.tm_hour, local.tm_min, local.tm_sec));
    QRDatetime result;
    // The value is handed over as text, so formatDateTime has to write a form that SetText reads.
    result.SetText(zoq::platform::locale::formatDateTime(value).toStdString());
    return result;
}

long toSeconds(const QRDatetime& time) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0: March 2026 becomes 126 and 2.
    local.tm_year = time.Year() - 1900;
    local.tm_mon = time.Month() - 1;
    local.tm_mday = time.Day();
    local.tm_hour = time.Hour();
    local.tm_min = time.Minute();
    local.tm_sec = time.Second();
    // -1 has mktime work out from the date whether daylight saving applies; 0 would put summer
    // times off by the saving.
    local.tm_isdst = -1;
    return static_cast<long>(std::mktime(&local));
}

}  // namespace ferngate

int CQuirenCalendar::Initialize(const char* title, const char* linkLabel, const char* marker) {
    // A repeated call succeeds but leaves the session and the three texts as they are.
    if (ready_) {
        return 1;
    }
    if (session_.Init(kQRInterfaceVersion, 0, nullptr, nullptr) != kQRSuccess) {
        return 0;
    }
    if (session_.GetCalendar("", "", "", &calendar_) != kQRSuccess) {
        // The session is open by now, and Terminate would skip it because ready_ is still false.
        session_.Term(0);
        return 0;
    }
    title_ = QRString(title);
    linkLabel_ = QRString(linkLabel);
    marker_ = QRString(marker);
    ready_ = true;
    return 1;
}

void CQuirenCalendar::Terminate() {
    if (!ready_) {
        return;
    }
    // Entries and calendar are let go before the session they came from ends.
    entries_.Clear();
    calendar_ = QRCalendar();
    session_.Term(0);
    ready_ = false;
}

void CQuirenCalendar::CreateDayEntry(long dayTime, const char* application, const char* arguments) {
    if (!ready_) {
        return;
    }
    const QRDatetimeRange span = dayRange(dayTime);
    QRString entryTitle = title_;
    // The search below and CreateEntry use this same text, marker included.
    entryTitle.Append(marker_.str());
    bool available = false;
    calendar_.CheckAvailability(span, kQREntryTypeNote, &available);
    // A busy day may hold only other entries, so the search by title decides. When it finds one,
    // the first note stays and the new arguments are dropped.
    if (!available) {
        QRCalendarEntryArray found;
        calendar_.GetEntries(span, entryTitle, &found);
        if (found.GetCount() > 0) {
            return;
        }
    }
    QRCalendarEntry entry;
    if (calendar_.CreateEntry(span, entryTitle, kQREntryTypeNote, &entry) != kQRSuccess) {
        return;
    }
    QRRichText description;
    entry.GetDetailedDescription(&description);
    // This newline stays last: once the button is added, the text reads newline, button, newline,
    // newline.
    description.AppendText("\n");
    entry.SetDetailedDescription(description);
    entry.Save(0, 1);
    entry.GetDetailedDescription(&description);
    addButton(description, application, arguments);
    entry.SetDetailedDescription(description);
    entry.Save(0, 1);
    entry.Close();
}

int CQuirenCalendar::GetFirstEntry(long from, long to, long& start, long& end) {
    if (!ready_) {
        return 0;
    }
    entries_.Clear();
    current_ = 0;
    calendar_.GetEntries({ferngate::toDatetime(from), ferngate::toDatetime(to)}, "", &entries_);
    return readCurrent(start, end);
}

int CQuirenCalendar::GetNextEntry(long /*from*/, long /*to*/, long& start, long& end) {
    // After the last entry current_ equals the count and stays there, so further calls keep
    // answering 0.
    if (!ready_ || current_ >= entries_.GetCount()) {
        return 0;
    }
    ++current_;
    return readCurrent(start, end);
}

int CQuirenCalendar::readCurrent(long& start, long& end) {
    QRCalendarEntry* entry = entries_.GetAt(current_);
    if (entry == nullptr) {
        return 0;
    }
    QRDatetimeRange span;
    {
        const OpenEntry open(*entry);
        entry->GetDatetimeRange(&span);
    }
    start = ferngate::toSeconds(span.begin);
    end = ferngate::toSeconds(span.end);
    return 1;
}

int CQuirenCalendar::AddLink(long /*time*/, const char* application, const char* arguments) {
    // The time is not used: the link goes to the entry where the last GetFirstEntry or
    // GetNextEntry stopped.
    QRCalendarEntry* entry = ready_ ? entries_.GetAt(current_) : nullptr;
    if (entry == nullptr) {
        return 0;
    }
    const OpenEntry open(*entry);
    QRRichText description;
    entry->GetDetailedDescription(&description);
    // An entry that is already linked counts as success and is left unchanged.
    if (hasButton(description)) {
        return 1;
    }
    QRString names;
    // Each insert goes to the front, so the steps run in reverse of the final text: button,
    // required attendees, optional attendees, old description.
    if (entry->GetOptionalAttendees(&names, "\n") == kQRSuccess) {
        description.InsertTextAtStart("\n\nOptional Attendees:\n" + names.str());
        entry->SetOptionalAttendees("");
    }
    if (entry->GetRequiredAttendees(&names, "\n") == kQRSuccess) {
        description.InsertTextAtStart("\nRequired Attendees:\n" + names.str());
        entry->SetRequiredAttendees("");
    }
    // A refused formula throws here, before Save is reached; the guard still closes the entry.
    addButton(description, application, arguments);
    entry->SetDetailedDescription(description);
    QRString brief;
    entry->GetBriefDescription(&brief);
    if (!brief.Contains(marker_)) {
        brief.Append(marker_.str());
        entry->SetBriefDescription(brief);
    }
    entry->Save(0, 1);
    return 1;
}

void CQuirenCalendar::GetMessageA(unsigned long code, char* text, unsigned long size) {
    if (text == nullptr || size == 0) {
        return;
    }
    const std::string message = QRGetErrorText(code);
    // One byte is kept for the terminator, so a buffer of 8 takes at most 7 characters.
    const std::size_t length = std::min<std::size_t>(message.size(), size - 1);
    std::memcpy(text, message.data(), length);
    text[length] = '\0';
}

void CQuirenCalendar::addButton(QRRichText& text, const char* application,
                                const char* arguments) const {
    QRFormula formula;
    // Null counts as empty text, since a string_view must not be built from a null pointer.
    const QRStatus status = formula.SetFormula(ferngate::linkFormula(
        application != nullptr ? application : "", arguments != nullptr ? arguments : ""));
    if (status != kQRSuccess) {
        throw status;  // the plug-in interface raises codes
    }
    // Inserted back to front: the newline after the button, the button, then the newline before
    // it.
    text.InsertTextAtStart("\n");
    text.InsertButtonAtStart(linkLabel_, formula);
    text.InsertTextAtStart("\n");
}

bool CQuirenCalendar::hasButton(QRRichText& text) const {
    QRButton button;
    for (QRStatus status = text.GetObject(kQRObjectFirstButton, &button); status == kQRSuccess;
         status = text.GetObject(kQRObjectNextButton, &button)) {
        // A label that merely contains ours is enough; the program behind the button is not
        // compared.
        if (button.label.Contains(linkLabel_)) {
            return true;
        }
    }
    return false;
}
