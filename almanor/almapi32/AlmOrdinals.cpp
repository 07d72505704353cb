#include "almanor/almapi32/almapi32.h"

// The fixed ordinals of the exports. ELF has no ordinals, so callers that bind
// by ordinal look them up here; the numbers are part of the interface.
namespace {

struct OrdinalEntry {
    int ordinal;
    void* proc;
};

template <typename F>
void* proc(F* f) {
    return reinterpret_cast<void*>(f);
}

const OrdinalEntry kOrdinals[] = {
    {51, proc(&_AlmAPI_OnError)},
    {100, proc(&AlmAPIUIHandleError)},
    {101, proc(&AlmAPIInit)},
    {102, proc(&AlmAPITerm)},
    {104, proc(&AlmAPIVersion)},
    {106, proc(&AlmAPIUIHandleErrorAlt)},
    {200, proc(&AlmAPIFileOpen)},
    {202, proc(&AlmAPIEnumerateSections)},
    {203, proc(&AlmAPIFileGetPrivilege)},
    {204, proc(&AlmAPIFileClose)},
    {205, proc(&AlmAPIDBGetSingleUser)},
    {206, proc(&AlmAPIDBSetSingleUser)},
    {207, proc(&AlmAPIEnumerateSectionsAlt)},
    {705, proc(&AlmAPISetChangeCallBack)},
    {706, proc(&AlmAPISectionClass)},
    {814, proc(&AlmAPIPerformChangeCheck)},
    {821, proc(&AlmAPIGetErrorCode)},
    {1200, proc(&AlmAPIAdjustDateTime)},
    {1201, proc(&AlmAPIDateTimeToString)},
    {1202, proc(&AlmAPIDiffDateTime)},
    {1203, proc(&AlmAPIDateTimeCompare)},
    {1204, proc(&AlmAPIDateCompare)},
    {1205, proc(&AlmAPISetNoDateHigh)},
    {1206, proc(&AlmAPISetNoDateLow)},
    {1207, proc(&AlmAPIIsNoDateLow)},
    {1208, proc(&AlmAPIIsNoDateHigh)},
    {1209, proc(&AlmAPIDateTimeGetWeekStart)},
    {1210, proc(&AlmAPIDateTimeSetWeekStart)},
    {1211, proc(&AlmAPIDateTimeDayOfWeek)},
    {1212, proc(&AlmAPIDateTimeIsWeekend)},
    {1213, proc(&AlmAPIDateTimeGetNumDaysInMonth)},
    {1214, proc(&AlmAPIIsValidDateTime)},
    {1215, proc(&AlmAPIGetDateTime)},
};

}  // namespace

extern "C" void* AlmAPIProcByOrdinal(int ordinal) {
    for (const OrdinalEntry& entry : kOrdinals) {
        if (entry.ordinal == ordinal) {
            return entry.proc;
        }
    }
    return nullptr;
}
