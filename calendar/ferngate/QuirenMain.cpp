/*
 * Exports a plain C pair that creates and deletes the plug-in object, whose methods pass their
 * work on to a CQuirenCalendar. A loader calls GetQuirenClass, then Initialize, uses the calendar,
 * calls Terminate and hands the object to ReleaseQuirenClass. A formula status thrown during
 * CreateDayEntry or AddLink passes through to the caller, who can have GetMessageA turn it into
 * text.
 */
#include "calendar/ferngate/QuirenMain.h"

#include <new>

#include "calendar/ferngate/QuirenCalendar.h"

#define FERNGATE_EXPORT extern "C" __attribute__((visibility("default")))

CQuirenMain::CQuirenMain() {
    try {
        // Caught here because the nothrow new in GetQuirenClass covers only the object's own
        // memory, not what its constructor throws.
        calendar_ = std::make_shared<CQuirenCalendar>();
    } catch (const std::bad_alloc&) {
        calendar_.reset();
    }
}

CQuirenMain::~CQuirenMain() = default;

int CQuirenMain::Initialize(const char* title, const char* linkLabel, const char* marker,
                            HWND /*owner*/, HINSTANCE /*instance*/, HINSTANCE /*resourceInstance*/,
                            const char* /*calendarFile*/) {
    return calendar_ ? calendar_->Initialize(title, linkLabel, marker) : 0;
}

void CQuirenMain::Terminate() {
    if (calendar_) {
        calendar_->Terminate();
    }
}

void CQuirenMain::CreateDayEntry(long dayTime, const char* application, const char* arguments) {
    if (calendar_) {
        calendar_->CreateDayEntry(dayTime, application, arguments);
    }
}

int CQuirenMain::GetFirstEntry(long from, long to, long& start, long& end) {
    return calendar_ ? calendar_->GetFirstEntry(from, to, start, end) : 0;
}

int CQuirenMain::GetNextEntry(long from, long to, long& start, long& end) {
    return calendar_ ? calendar_->GetNextEntry(from, to, start, end) : 0;
}

int CQuirenMain::AddLink(long time, const char* application, const char* arguments) {
    return calendar_ ? calendar_->AddLink(time, application, arguments) : 0;
}

void CQuirenMain::GetMessageA(unsigned long code, char* text, unsigned long size) {
    if (calendar_) {
        calendar_->GetMessageA(code, text, size);
    }
}

FERNGATE_EXPORT int GetQuirenClass(CCalendarApp** out) {
    if (out == nullptr) {
        return 0;
    }
    *out = new (std::nothrow) CQuirenMain;  // to the release
    return *out != nullptr ? 1 : 0;
}

FERNGATE_EXPORT void ReleaseQuirenClass(CCalendarApp* app) {
    // The cast makes CQuirenMain's destructor run, so app must come from GetQuirenClass; null is
    // allowed.
    delete static_cast<CQuirenMain*>(app);  // what the create gave
}
