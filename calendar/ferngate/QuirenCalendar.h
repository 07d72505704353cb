#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "calendar/quiren/qrcpp201.h"

// Ferngate's calendar: day entries and activity links in the groupware
// calendar. A day entry is a note over the day whose description starts with
// a button that runs the viewer; an activity link adds the same button to an
// existing entry. Errors of the interface are not checked, except the
// button's formula: that failure is raised as its `unsigned long` status.
class CQuirenCalendar {
public:
    int Initialize(const char* title, const char* linkLabel, const char* marker);
    void Terminate();
    void CreateDayEntry(long dayTime, const char* application, const char* arguments);
    int GetFirstEntry(long from, long to, long& start, long& end);
    int GetNextEntry(long from, long to, long& start, long& end);
    int AddLink(long time, const char* application, const char* arguments);
    void GetMessageA(unsigned long code, char* text, unsigned long size);

private:
    int readCurrent(long& start, long& end);
    // Puts "\n", the link button and "\n" at the start of `text`.
    void addButton(QRRichText& text, const char* application, const char* arguments) const;
    bool hasButton(QRRichText& text) const;

    QRQuirenSession session_;
    QRCalendar calendar_;
    bool ready_ = false;
    QRString title_;
    QRString linkLabel_;
    QRString marker_;
    QRCalendarEntryArray entries_;
    std::size_t current_ = 0;
};

namespace ferngate {
// The button's formula: the program with every `\` doubled and every `"`
// escaped, so that no path can change what the button runs; the arguments
// as given (the formula reader refuses any that would not stay one text).
std::string linkFormula(std::string_view application, std::string_view arguments);
// A time as the groupware takes it: its local date and time.
QRDatetime toDatetime(long time);
// A date-time back to seconds, as local time with daylight saving left open.
long toSeconds(const QRDatetime& time);
}  // namespace ferngate
