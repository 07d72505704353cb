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
    {300, proc(&AlmAPISectionOpen)},
    {301, proc(&AlmAPISectionRecordCount)},
    {302, proc(&AlmAPISectionGetPrivilege)},
    {303, proc(&AlmAPISectionClose)},
    {304, proc(&AlmAPIIsUNIQIDDeleted)},
    {305, proc(&AlmAPISectionType)},
    {306, proc(&AlmAPISectionRename)},
    {307, proc(&AlmAPISectionDelete)},
    {309, proc(&AlmAPISectionGetCutoutString)},
    {310, proc(&AlmAPIGetPlannerKeys)},
    {400, proc(&AlmAPIRecordOpen)},
    {401, proc(&AlmAPISectionAlphaSearch)},
    {402, proc(&AlmAPIRecordDelete)},
    {403, proc(&AlmAPIRecordClose)},
    {404, proc(&AlmAPIFieldGet)},
    {405, proc(&AlmAPIFieldEnum)},
    {406, proc(&AlmAPIFieldGetFieldCount)},
    {407, proc(&AlmAPIFieldGetFieldType)},
    {408, proc(&AlmAPIFieldUpdate)},
    {409, proc(&AlmAPIRecordPosition)},
    {410, proc(&AlmAPIRecordOpenByUniqID)},
    {411, proc(&AlmAPIFieldEnumAlt)},
    {412, proc(&AlmAPISectionAlphaSearchAlt)},
    {455, proc(&AlmAPIRecordOpenByField)},
    {520, proc(&AlmAPIFieldGetSize)},
    {530, proc(&AlmAPIGetCurrentBackendType)},
    {705, proc(&AlmAPISetChangeCallBack)},
    {706, proc(&AlmAPISectionClass)},
    {710, proc(&AlmAPIAlarmGetDefaultInfo)},
    {800, proc(&AlmAPIScriptAddr)},
    {810, proc(&AlmAPImemcpy)},
    {811, proc(&AlmAPIFieldIsIndexed)},
    {813, proc(&AlmAPIStringListLength)},
    {814, proc(&AlmAPIPerformChangeCheck)},
    {815, proc(&AlmAPIHexDump)},
    {816, proc(&AlmAPILogFileOpen)},
    {817, proc(&AlmAPILogFileClose)},
    {818, proc(&AlmAPILogIt)},
    {821, proc(&AlmAPIGetErrorCode)},
    // Typed inserts and alarms.
    {450, proc(&AlmAPIRecordInsert)},
    {500, proc(&AlmAPIAppointmentInsert)},
    {501, proc(&AlmAPITaskInsert)},
    {502, proc(&AlmAPIAnniversaryInsert)},
    {503, proc(&AlmAPICallInsert)},
    {504, proc(&AlmAPIAddressInsert)},
    {505, proc(&AlmAPINotePadInsert)},
    {506, proc(&AlmAPIPlannerInsert)},
    {507, proc(&AlmAPIUrlInsert)},
    {508, proc(&AlmAPIAddressInsertEx)},
    {700, proc(&AlmAPIAlarmInsert)},
    {701, proc(&AlmAPIAlarmGetHost)},
    {702, proc(&AlmAPIAlarmGetAlarmUniqID)},
    {709, proc(&AlmAPIAlarmInsertEx)},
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
    {1605, proc(&AlmAPIFileRefreshAsk)},
    // Links, finding and file links.
    {493, proc(&AlmAPIRecordLinkGetFirst)},
    {494, proc(&AlmAPIRecordLinkGetNext)},
    {495, proc(&AlmAPIRecordLinkInsert)},
    {496, proc(&AlmAPIRecordLinkExists)},
    {497, proc(&AlmAPIRecordLinkBreak)},
    {498, proc(&AlmAPIRecordLinkGetFirstEx)},
    {499, proc(&AlmAPIRecordLinkGetNextEx)},
    {600, proc(&AlmAPIRecordLinkInsertEx)},
    {601, proc(&AlmAPIRecordLinkExistsEx)},
    {602, proc(&AlmAPIRecordLinkBreakEx)},
    {812, proc(&AlmAPIRecordLinked)},
    {703, proc(&AlmAPIRecordFindFirst)},
    {704, proc(&AlmAPIRecordFindNext)},
    {707, proc(&AlmAPIRecordFindFirstAlmanorStyle)},
    {708, proc(&AlmAPIRecordFindNextAlmanorStyle)},
    {610, proc(&AlmAPIGetFileLinkData)},
    {611, proc(&AlmAPIEnumFileLink)},
    {612, proc(&AlmAPIDeleteFileLink)},
    {613, proc(&AlmAPICreateFileLink)},
    {819, proc(&AlmAPIFileGetIncludedFilename)},
    {1606, proc(&AlmAPIMessageToInbox)},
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
