#pragma once

#include <memory>

#include "calendar/api/CalendarApp.h"

class CQuirenCalendar;

// Ferngate's plug-in object: forwards the seven operations to its calendar.
// When the calendar could not be made, operations answer 0 or do nothing.
// Copies share the calendar.
class CQuirenMain final : public CCalendarApp {
public:
    CQuirenMain();
    ~CQuirenMain();
    CQuirenMain(const CQuirenMain&) = default;
    CQuirenMain& operator=(const CQuirenMain&) = default;

    int Initialize(const char* title, const char* linkLabel, const char* marker, HWND owner,
                   HINSTANCE instance, HINSTANCE resourceInstance,
                   const char* calendarFile) override;
    void Terminate() override;
    void CreateDayEntry(long dayTime, const char* application, const char* arguments) override;
    int GetFirstEntry(long from, long to, long& start, long& end) override;
    int GetNextEntry(long from, long to, long& start, long& end) override;
    int AddLink(long time, const char* application, const char* arguments) override;
    void GetMessageA(unsigned long code, char* text, unsigned long size) override;

private:
    std::shared_ptr<CQuirenCalendar> calendar_;
};
