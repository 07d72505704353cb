#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "calendar/api/CalendarApp.h"
#include "calendar/ashlund/AlmBinding.h"

// Ashlund's plug-in object: the planner's calendar behind Wendle's seven
// operations. While initialised it holds one session of the planner interface
// library and one open planner file. Day entries go into the section
// "Planner"; the entries that activity links go to are read from "CALENDAR",
// which stays open from GetFirstEntry until a read finds nothing further.
class CAlmMain final : public CCalendarApp {
public:
    CAlmMain() = default;
    ~CAlmMain() = default;
    CAlmMain(const CAlmMain&) = delete;
    CAlmMain& operator=(const CAlmMain&) = delete;

    int Initialize(const char* title, const char* linkLabel, const char* marker, HWND owner,
                   HINSTANCE instance, HINSTANCE resourceInstance,
                   const char* calendarFile) override;
    void Terminate() override;
    void CreateDayEntry(long dayTime, const char* application, const char* arguments) override;
    int GetFirstEntry(long from, long to, long& start, long& end) override;
    int GetNextEntry(long from, long to, long& start, long& end) override;
    int AddLink(long time, const char* application, const char* arguments) override;
    void GetMessageA(unsigned long code, char* text, unsigned long size) override;

    // The access text the planner's login expects: the back end's own
    // setting, so both sides change together.
    static std::string accessString();

private:
    using UniqueId = std::array<std::uint8_t, 8>;

    bool hasDayEntry(HALMSECTION section, const AlmDateTime& dayStart) const;
    void insertDayEntry(HALMSECTION section, AlmDateTime dayStart, AlmDateTime dayEnd) const;
    void linkNewestEntry(HALMSECTION section, const char* application, const char* arguments) const;
    // True when the record carries a link whose description begins with the
    // link label.
    bool hasNamedLink(HALMRECORD record) const;
    void addFileLink(HALMRECORD record, const char* application, const char* arguments) const;
    std::optional<UniqueId> uniqueId(HALMRECORD record) const;
    void closeRecord(HALMRECORD record) const;
    void closeSection(HALMSECTION section) const;

    // Reads the current entry's span; ends the iteration when there is none
    // or it starts after `to`.
    int readCurrent(long to, long& start, long& end);
    void endIteration();

    ashlund::AlmApi api_;
    HALMSESSION session_ = nullptr;
    HALMFILE file_ = nullptr;
    std::string fileName_;
    HALMSECTION calendar_ = nullptr;
    HALMRECORD current_ = nullptr;
    std::string title_ = "Conference Notes";
    std::string linkLabel_ = "INK For";
    bool ready_ = false;
    // The zero-filled credentials the session and the file are opened with.
    std::array<std::uint8_t, 8> credentials_{};
};
