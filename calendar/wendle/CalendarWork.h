#pragma once

// The calendar work Wendle's worker thread drives: one run, and the reaction
// to changed settings.
class CalendarWork {
public:
    CalendarWork() = default;
    virtual ~CalendarWork() = default;
    CalendarWork(const CalendarWork&) = delete;
    CalendarWork& operator=(const CalendarWork&) = delete;

    virtual void DoIt() = 0;
    virtual void Reconfigure() = 0;
};
