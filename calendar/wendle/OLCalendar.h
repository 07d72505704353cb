#pragma once

#include <memory>
#include <string>

#include "calendar/outlook/Outlook.h"
#include "calendar/wendle/DayTime.h"
#include "platform/plugin/SharedLibrary.h"

// The Outlook calendar as Wendle drives it, with operations that mirror the
// calendar plug-in interface. Its object model comes from the shared library
// "OutlookCalendar.dll"; failures of the model are outlook::AutomationError.
class COLCalendar {
public:
    static constexpr const char* kLibrary = "OutlookCalendar.dll";

    COLCalendar() = default;
    ~COLCalendar();
    COLCalendar(const COLCalendar&) = delete;
    COLCalendar& operator=(const COLCalendar&) = delete;

    // Whether Outlook is there: its library loads and has its factory.
    static bool present();

    // 1 when connected; 0 when the application cannot be created. Throws on
    // an automation error.
    int Initialize(const std::string& viewer, const std::string& title,
                   const std::string& linkLabel, const std::string& marker);
    void Terminate();

    // True when the day already has Wendle's own day entry (also when not
    // connected, so nothing is made then).
    bool DayEntryExists(wendle::Seconds dayTime);
    // 1 when a day entry was made, 0 when there was one (or not connected).
    int CreateDayEntry(wendle::Seconds dayTime, const std::string& filePath,
                       const std::string& arguments);
    int GetFirstEntry(wendle::Seconds from, wendle::Seconds to, wendle::Seconds& start,
                      wendle::Seconds& end);
    int GetNextEntry(wendle::Seconds from, wendle::Seconds to, wendle::Seconds& start,
                     wendle::Seconds& end);
    // Whether the current item carries an attachment named with the link label.
    bool HasLink();
    int AddLink(wendle::Seconds time, const std::string& filePath, const std::string& arguments);

    bool ready() const { return ready_; }

private:
    std::shared_ptr<outlook::AppointmentItem> findDayEntry(wendle::Seconds dayTime);
    bool isDayEntry(outlook::AppointmentItem& item);
    int readCurrent(wendle::Seconds& start, wendle::Seconds& end);

    std::shared_ptr<outlook::Application> application_;
    std::shared_ptr<outlook::NameSpace> nameSpace_;
    std::shared_ptr<outlook::Items> items_;
    std::shared_ptr<outlook::AppointmentItem> current_;
    bool ready_ = false;
    std::string viewer_;
    std::string title_;
    std::string linkLabel_;
    std::string marker_;
};

namespace wendle {
// A filter bound: the user's short date and " %H:%M".
std::string filterDate(Seconds time);
// "[Start]>='<from>'And [Start]<'<to>'".
std::string startFilter(Seconds from, Seconds to);
// The first minute of the day that holds `dayTime`.
std::string firstMinuteFilter(Seconds dayTime);
}  // namespace wendle
