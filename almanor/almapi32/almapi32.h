#pragma once

// The planner interface library: a flat C interface over the planner's files.
// Every export is also reachable by its fixed ordinal through
// AlmAPIProcByOrdinal. Handles of files, sections and records are opaque,
// pointer-sized values (0 and -1 mean failure); a failure leaves an error
// pending for AlmAPIGetErrorCode.

#include <stddef.h>
#include <stdint.h>

#include "almanor/almutil/AlmDateTime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ALMAPI_EXPORT __attribute__((visibility("default")))

typedef void* ALMWND;       // the caller's window, passed through untouched
typedef void* ALMINSTANCE;  // the caller's module instance, passed through
typedef struct AlmSession* HALMSESSION;
typedef void* HALMFILE;

// (window, text, caption, message-box type), shaped like a message box.
typedef int (*AlmMessageCallback)(ALMWND window, const char* text, const char* caption,
                                  unsigned type);
// Called with (0, file key) when another process changed the file.
typedef int (*AlmChangeCallback)(int reserved, HALMFILE key);
// Called with (section name, user value) for each section.
typedef int (*AlmSectionCallback)(const char* name, intptr_t user);

// AlmAPIInit flags.
#define ALMAPI_INIT_LOGIN1 1
#define ALMAPI_INIT_REGISTER_WINDOW 2
#define ALMAPI_INIT_STRICT 4
#define ALMAPI_INIT_LOGIN8 8

// Message-box types the library uses.
#define ALMAPI_MB_OK 0x00
#define ALMAPI_MB_ICONINFORMATION 0x40

// One entry of AlmAPISectionClass.
typedef struct AlmSectionClassEntry {
    char ownerName[128];
    char sectionName[128];
    int32_t type;
    int32_t value;
} AlmSectionClassEntry;

// --- Sessions and errors ---------------------------------------------------
ALMAPI_EXPORT HALMSESSION AlmAPIInit(ALMWND window, ALMINSTANCE instance, int32_t resourceWord,
                                     AlmMessageCallback messageCallback, int32_t backendWord,
                                     const char* access, void* credentials, int32_t flags,
                                     int32_t* error);               // 101
ALMAPI_EXPORT int AlmAPITerm(HALMSESSION session);                  // 102
ALMAPI_EXPORT uint16_t AlmAPIVersion(char* buffer, uint32_t size);  // 104
ALMAPI_EXPORT int _AlmAPI_OnError(ALMWND window, int reason);       // 51
ALMAPI_EXPORT void AlmAPIUIHandleError(HALMSESSION session, ALMWND window,
                                       AlmMessageCallback callback);  // 100
// The buffer stays registered for every later report of the process until
// AlmAPIUIHandleError is called, so it must outlive that registration.
ALMAPI_EXPORT void AlmAPIUIHandleErrorAlt(HALMSESSION session, char* buffer,
                                          int32_t size);                              // 106
ALMAPI_EXPORT uint32_t AlmAPIGetErrorCode(void);                                      // 821
ALMAPI_EXPORT int AlmAPISetChangeCallBack(HALMFILE key, AlmChangeCallback callback);  // 705
ALMAPI_EXPORT int AlmAPIPerformChangeCheck(int32_t value);                            // 814

// --- Dates and times ---------------------------------------------------------
ALMAPI_EXPORT int AlmAPIGetDateTime(AlmDateTime* value);  // 1215
// Shifts by years, months (the day clamped to the month's end), days, then
// hours, minutes, seconds and milliseconds (whole seconds count).
ALMAPI_EXPORT int AlmAPIAdjustDateTime(AlmDateTime* value, int32_t years, int32_t months,
                                       int32_t days, int32_t hours, int32_t minutes,
                                       int32_t seconds, int32_t milliseconds);  // 1200
// parts: 0 date and time, 1 date, 2 time; style: 0 "YYYY-MM-DD", 1 "DD/MM/YYYY",
// 2 "MM/DD/YYYY". Answers the text's length, 0 on failure.
ALMAPI_EXPORT int AlmAPIDateTimeToString(const AlmDateTime* value, char* buffer, int32_t parts,
                                         int32_t style, int32_t size);  // 1201
// to - from as days, hours, minutes and seconds of one sign (null outs allowed).
ALMAPI_EXPORT int AlmAPIDiffDateTime(const AlmDateTime* from, const AlmDateTime* to, int32_t* days,
                                     int32_t* hours, int32_t* minutes,
                                     int32_t* seconds);                               // 1202
ALMAPI_EXPORT int AlmAPIDateTimeCompare(const AlmDateTime* a, const AlmDateTime* b);  // 1203
ALMAPI_EXPORT int AlmAPIDateCompare(const AlmDateTime* a, const AlmDateTime* b);      // 1204
ALMAPI_EXPORT void AlmAPISetNoDateHigh(AlmDateTime* value);                           // 1205
ALMAPI_EXPORT void AlmAPISetNoDateLow(AlmDateTime* value);                            // 1206
ALMAPI_EXPORT int AlmAPIIsNoDateLow(const AlmDateTime* value);                        // 1207
ALMAPI_EXPORT int AlmAPIIsNoDateHigh(const AlmDateTime* value);                       // 1208
ALMAPI_EXPORT int AlmAPIDateTimeGetWeekStart(void);                                   // 1209
ALMAPI_EXPORT void AlmAPIDateTimeSetWeekStart(int32_t day);                           // 1210
// 0 (Sunday) to 6; counted from the week start when `relative` is non-zero.
ALMAPI_EXPORT int AlmAPIDateTimeDayOfWeek(const AlmDateTime* value, int32_t relative);  // 1211
ALMAPI_EXPORT int AlmAPIDateTimeIsWeekend(int32_t day);                                 // 1212
// The number of days in the value's month.
ALMAPI_EXPORT int AlmAPIDateTimeGetNumDaysInMonth(const AlmDateTime* value);  // 1213
ALMAPI_EXPORT int AlmAPIIsValidDateTime(const AlmDateTime* value);            // 1214

// --- Files -----------------------------------------------------------------
ALMAPI_EXPORT HALMFILE AlmAPIFileOpen(HALMSESSION session, ALMWND window, const char* name,
                                      void* credentials, int32_t level,
                                      uint32_t flags);    // 200
ALMAPI_EXPORT int AlmAPIFileClose(HALMFILE file);         // 204
ALMAPI_EXPORT int AlmAPIFileGetPrivilege(HALMFILE file);  // 203
ALMAPI_EXPORT int AlmAPIEnumerateSections(HALMFILE file, AlmSectionCallback callback,
                                          intptr_t user);  // 202
ALMAPI_EXPORT int AlmAPIEnumerateSectionsAlt(HALMFILE file, uint16_t* position, char* buffer,
                                             int32_t size);  // 207
ALMAPI_EXPORT int AlmAPISectionClass(HALMFILE file, AlmSectionClassEntry* entries,
                                     int32_t* count);                        // 706
ALMAPI_EXPORT int AlmAPIDBGetSingleUser(HALMFILE file, int32_t reserved);    // 205
ALMAPI_EXPORT int AlmAPIDBSetSingleUser(HALMFILE file, int32_t singleUser);  // 206

// --- Binding ---------------------------------------------------------------
// The export of a fixed ordinal, null for an unknown one.
ALMAPI_EXPORT void* AlmAPIProcByOrdinal(int ordinal);
// The library's version block: the text of a version query, or null.
ALMAPI_EXPORT const char* ZoqVersionQuery(const char* query);

#ifdef __cplusplus
}
#endif
