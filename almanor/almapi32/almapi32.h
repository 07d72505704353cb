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
typedef void* HALMSECTION;
typedef void* HALMRECORD;

// (window, text, caption, message-box type), shaped like a message box.
typedef int (*AlmMessageCallback)(ALMWND window, const char* text, const char* caption,
                                  unsigned type);
// Called with (0, file key) when another process changed the file.
typedef int (*AlmChangeCallback)(int reserved, HALMFILE key);
// Called with (section name, user value) for each section.
typedef int (*AlmSectionCallback)(const char* name, intptr_t user);

// Called with (record number, field position, user value) per match; 0 stops.
typedef int (*AlmSearchCallback)(int32_t record, uint32_t field, intptr_t user);
// Called with (field name, field number, user value) per field.
typedef int (*AlmFieldCallback)(const char* name, uint32_t field, intptr_t user);

// Search flags.
#define ALMAPI_SEARCH_FROM_FIRST 1
#define ALMAPI_SEARCH_WHOLE_WORDS 2
#define ALMAPI_SEARCH_CASE 4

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
// NOLINTNEXTLINE(bugprone-reserved-identifier): the exported name callers link by
ALMAPI_EXPORT int _AlmAPI_OnError(ALMWND window, int reason);  // 51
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

// --- Sections ----------------------------------------------------------------
// Opening the same section again answers the same handle. With a back end of
// kind 1, "Address" (exactly) opens the first section whose name begins with
// "NAB" in any case.
ALMAPI_EXPORT HALMSECTION AlmAPISectionOpen(HALMFILE file, const char* name);  // 300
ALMAPI_EXPORT int32_t AlmAPISectionRecordCount(HALMSECTION section);           // 301
ALMAPI_EXPORT int AlmAPISectionGetPrivilege(HALMSECTION section);              // 302
ALMAPI_EXPORT int AlmAPISectionClose(HALMSECTION section);                     // 303
// `id` points at the 8-byte unique id (a pointer, so it survives 64 bits).
ALMAPI_EXPORT int AlmAPIIsUNIQIDDeleted(HALMFILE file, const void* id, int32_t* answer);  // 304
ALMAPI_EXPORT uint32_t AlmAPISectionType(HALMSECTION section);                            // 305
ALMAPI_EXPORT int AlmAPISectionRename(HALMFILE file, const char* oldName,
                                      const char* newName);              // 306
ALMAPI_EXPORT int AlmAPISectionDelete(HALMFILE file, const char* name);  // 307
ALMAPI_EXPORT int AlmAPISectionGetCutoutString(HALMSECTION section, char* buffer,
                                               int32_t size);  // 309
ALMAPI_EXPORT int AlmAPIGetPlannerKeys(HALMFILE file, HALMSECTION section, char* buffer,
                                       int32_t size, int32_t* needed);  // 310

// --- Records -------------------------------------------------------------------
// Positions: 1 and above absolute; -1 first, -2 next, -3 current, -4 previous, -5 last.
ALMAPI_EXPORT HALMRECORD AlmAPIRecordOpen(HALMSECTION section, int32_t position);  // 400
ALMAPI_EXPORT HALMRECORD AlmAPIRecordOpenByField(HALMSECTION section, uint32_t field,
                                                 int32_t position);                      // 455
ALMAPI_EXPORT HALMRECORD AlmAPIRecordOpenByUniqID(HALMSECTION section, const void* id);  // 410
ALMAPI_EXPORT int AlmAPIRecordPosition(HALMRECORD record);                               // 409
ALMAPI_EXPORT int AlmAPIRecordClose(HALMRECORD record);                                  // 403
ALMAPI_EXPORT int AlmAPIRecordDelete(HALMRECORD record);                                 // 402
// Texts are lower-cased per code point with simple folding (ASCII and the
// two-byte Latin, Greek and Cyrillic ranges of UTF-8) unless ALMAPI_SEARCH_CASE;
// punctuation bounding a whole word is ASCII punctuation.
ALMAPI_EXPORT int AlmAPISectionAlphaSearch(HALMSECTION section, const char* pattern, uint32_t flags,
                                           AlmSearchCallback callback,
                                           intptr_t user);  // 401
ALMAPI_EXPORT int AlmAPISectionAlphaSearchAlt(HALMSECTION section, const char* pattern,
                                              uint32_t flags, int32_t* record,
                                              uint32_t* field);  // 412

// --- Fields --------------------------------------------------------------------
ALMAPI_EXPORT const void* AlmAPIFieldGet(HALMRECORD record, uint32_t field);  // 404
// length: the value's bytes, or -1 for a zero-terminated text.
ALMAPI_EXPORT int AlmAPIFieldUpdate(HALMRECORD record, uint32_t field, int32_t length,
                                    void* value);  // 408
ALMAPI_EXPORT int AlmAPIFieldEnum(HALMSECTION section, AlmFieldCallback callback,
                                  intptr_t user);  // 405
ALMAPI_EXPORT int AlmAPIFieldEnumAlt(HALMSECTION section, uint16_t* field, char* buffer,
                                     int32_t size);                              // 411
ALMAPI_EXPORT uint32_t AlmAPIFieldGetFieldCount(HALMSECTION section);            // 406
ALMAPI_EXPORT int AlmAPIFieldGetFieldType(HALMSECTION section, uint32_t field);  // 407
ALMAPI_EXPORT int AlmAPIFieldIsIndexed(HALMSECTION section, uint32_t field);     // 811
ALMAPI_EXPORT int32_t AlmAPIStringListLength(const char* list);                  // 813
ALMAPI_EXPORT int32_t AlmAPIFieldGetSize(HALMRECORD record, uint32_t field);     // 520

// --- Record links ----------------------------------------------------------------
// The record at the other end of a link, cleared before it is filled. Kind
// codes: 1 Address, 2 Anniversary, 3 Calendar, 4 Phone log, 5 Notepad,
// 6 Planner, 7 To Do, 8 repeat, 9 and 10 the two internal kinds, 0 any other.
typedef struct AlmLinkDescription {
    int32_t kind;
    char text[1024];        // at most 1023 characters, terminated
    uint8_t uniqueId[8];    // API field 0 of the linked record
    char sectionName[128];  // at most 127 characters, terminated
} AlmLinkDescription;

// The Ex forms take a kind: 0 the ordinary links, 1 the second kind; any
// other kind fails with error 44.
ALMAPI_EXPORT int AlmAPIRecordLinkGetFirst(HALMRECORD record, AlmLinkDescription* link);  // 493
ALMAPI_EXPORT int AlmAPIRecordLinkGetNext(HALMRECORD record, AlmLinkDescription* link);   // 494
ALMAPI_EXPORT int AlmAPIRecordLinkInsert(HALMRECORD a, HALMRECORD b);                     // 495
ALMAPI_EXPORT int AlmAPIRecordLinkExists(HALMRECORD record);                              // 496
// 1 only when both directions were removed.
ALMAPI_EXPORT int AlmAPIRecordLinkBreak(HALMRECORD a, HALMRECORD b);  // 497
ALMAPI_EXPORT int AlmAPIRecordLinkGetFirstEx(HALMRECORD record, AlmLinkDescription* link,
                                             int32_t kind);  // 498
ALMAPI_EXPORT int AlmAPIRecordLinkGetNextEx(HALMRECORD record, AlmLinkDescription* link,
                                            int32_t kind);                             // 499
ALMAPI_EXPORT int AlmAPIRecordLinkInsertEx(HALMRECORD a, HALMRECORD b, int32_t kind);  // 600
ALMAPI_EXPORT int AlmAPIRecordLinkExistsEx(HALMRECORD record, int32_t kind);           // 601
ALMAPI_EXPORT int AlmAPIRecordLinkBreakEx(HALMRECORD a, HALMRECORD b, int32_t kind);   // 602
// 1 linked (any kind), 0 not, -1 after a caught error.
ALMAPI_EXPORT int AlmAPIRecordLinked(HALMRECORD record);  // 812

// --- Finding records by an indexed field ------------------------------------------
// Finding flags.
#define ALMAPI_FIND_EXACT 1    // no nearest record: only a match
#define ALMAPI_FIND_COLLATE 2  // texts compare with leading blanks ignored
// The pattern is a text or a value of the field's type. The next record comes
// in the field's order; it is not compared with the pattern.
ALMAPI_EXPORT HALMRECORD AlmAPIRecordFindFirst(HALMSECTION section, uint32_t field,
                                               const void* pattern, uint32_t flags);  // 703
ALMAPI_EXPORT HALMRECORD AlmAPIRecordFindNext(HALMSECTION section, uint32_t field);   // 704
// As the pair above; texts are prefixes, and callers below level 5 do not see
// private records.
ALMAPI_EXPORT HALMRECORD AlmAPIRecordFindFirstAlmanorStyle(HALMSECTION section, uint32_t field,
                                                           const void* pattern,
                                                           uint32_t flags);  // 707
ALMAPI_EXPORT HALMRECORD AlmAPIRecordFindNextAlmanorStyle(HALMSECTION section,
                                                          uint32_t field);  // 708

// --- File links, included file names and the inbox ----------------------------
#define ALMAPI_FILELINK_VERSION 0x60000u
// The buffer AlmAPIFileGetIncludedFilename writes into: PATH_MAX bytes.
#define ALMAPI_PATH_BUFFER 4096

// Creating: size is at least sizeof(AlmFileLinkInfo) and version at least
// ALMAPI_FILELINK_VERSION; path is required, parameters (a command-line tail)
// and description are optional. Reading fills the header (at most
// sizeof(AlmFileLinkInfo) bytes) and copies the texts behind it, pointing the
// three pointers at the copies.
typedef struct AlmFileLinkInfo {
    uint32_t size;
    uint32_t version;
    int32_t reserved1;
    int32_t reserved2;
    char* path;
    char* parameters;
    char* description;
} AlmFileLinkInfo;

// The new file-link record, left open for the caller (AlmAPIRecordClose).
ALMAPI_EXPORT HALMRECORD AlmAPICreateFileLink(HALMRECORD record,
                                              const AlmFileLinkInfo* info);  // 613
// The index-th (from 0) file link of the record, open; null past the last.
ALMAPI_EXPORT HALMRECORD AlmAPIEnumFileLink(HALMRECORD record, int32_t index);  // 611
// With a block and a non-zero *size, fills at most *size bytes; *size then
// receives the size the whole link needs. With only `size`, stores that size.
// Answers the bytes written.
ALMAPI_EXPORT int32_t AlmAPIGetFileLinkData(HALMRECORD link, AlmFileLinkInfo* block,
                                            uint32_t* size);  // 610
// 1 when the link and its record went, else 0.
ALMAPI_EXPORT int32_t AlmAPIDeleteFileLink(HALMRECORD record, HALMRECORD link);  // 612
// `path` must hold ALMAPI_PATH_BUFFER bytes; a path that does not fit answers
// 0 and nothing is written past the buffer.
ALMAPI_EXPORT int AlmAPIFileGetIncludedFilename(HALMSECTION section, char* path);  // 819
// Posts a message of the five values to the owner's inbox; 1 posted.
ALMAPI_EXPORT int AlmAPIMessageToInbox(int32_t owner, const int32_t* values);  // 1606

// --- Utilities -----------------------------------------------------------------
// 0 when the back end is of kind 1, else 1.
ALMAPI_EXPORT int AlmAPIGetCurrentBackendType(void);  // 530
// Reads the user's alarm defaults of the section's kind from
// HKEY_CURRENT_USER "Software\Pellar\Almanor\<99...>\UserSetup".
ALMAPI_EXPORT int AlmAPIAlarmGetDefaultInfo(HALMSECTION section, int32_t* before, int32_t* offset,
                                            int32_t* units, char* tune,
                                            int32_t size);                              // 710
ALMAPI_EXPORT int32_t AlmAPIScriptAddr(int32_t value);                                  // 800
ALMAPI_EXPORT void* AlmAPImemcpy(void* destination, const void* source, size_t count);  // 810
// Shows the bytes in chunks of 320 and logs the sizes; the text column of a
// group never reads past its 8 bytes, and addresses are printed in full.
ALMAPI_EXPORT int AlmAPIHexDump(const void* bytes, int32_t count);  // 815
// The diagnostic log is "ALMAPI.LOG" in the data root; every open starts it anew.
ALMAPI_EXPORT int AlmAPILogFileOpen(void);   // 816
ALMAPI_EXPORT int AlmAPILogFileClose(void);  // 817
ALMAPI_EXPORT int AlmAPILogIt(const char* format, ...)
    __attribute__((format(printf, 1, 2)));  // 818
// Asks every running planner window to refresh. There is no shared window
// system to search here: the planner windows come from an enumerator that a
// host installs (almapi::setTopLevelWindows); by default there are none, and
// the call posts nothing.
ALMAPI_EXPORT void AlmAPIFileRefreshAsk(int32_t ignored);  // 1605

// --- Typed record inserts ----------------------------------------------------
// Each input holds one pointer per value, in a fixed order; a null pointer
// means "not given". Texts are zero-terminated. An insert may rewrite the
// date-times, times and categories it is given in place (normalised), never
// the pointers. The new record comes back saved and open: release it with
// AlmAPIRecordClose.
#define ALMAPI_INSERT_VERSION 0x00060000  // the least version the sized forms take
#define ALMAPI_TEXT_LIMIT 31999           // characters of an appointment's or task's text

typedef struct AlmAppointmentInput {
    AlmDateTime* start;    // field 6; minutes rounded down to 5, seconds 0
    AlmDateTime* end;      // field 7, as the start
    char* text;            // field 8
    char* categories;      // field 2
    char* costCode;        // field 11
    char* cost;            // field 12
    uint8_t* privateMark;  // field 1
} AlmAppointmentInput;

typedef struct AlmTaskInput {
    char* text;          // field 8
    AlmDateTime* start;  // field 6
    AlmDateTime* due;    // field 7
    int32_t* status;     // field 17: 4 is kept, anything else is computed
    char* categories;
    char* costCode;
    char* cost;
    uint8_t* privateMark;
    AlmDateTime* thirdDate;  // field 16
    int32_t* value;          // field 15, 4 when not given
} AlmTaskInput;

typedef struct AlmAnniversaryInput {
    char* text;            // field 8
    AlmDateTime* date;     // field 6; field 7 is the same day at 23:59:59
    int32_t* firstRepeat;  // with the second value and the date: the repeat word
    int32_t* secondRepeat;
    int32_t* flag;  // field 16
    char* categories;
    char* costCode;
    char* cost;
    uint8_t* privateMark;
} AlmAnniversaryInput;

typedef struct AlmCallInput {
    AlmDateTime* start;  // field 6
    uint16_t* minutes;   // with the start: field 7 ends the call the same day
    char* text16;
    char* text17;
    char* text18;
    char* text15;
    char* text;  // field 8
    char* categories;
    char* costCode;
    char* cost;
    uint8_t* privateMark;
} AlmCallInput;

typedef struct AlmPlannerInput {
    char* text;        // field 8
    char* categories;  // field 2
    uint8_t* value15;
    uint8_t* value16;
    AlmDateTime* start;  // field 6
    AlmDateTime* end;    // field 7
    char* costCode;
    char* cost;
    uint8_t* privateMark;
} AlmPlannerInput;

typedef struct AlmNotePadInput {
    char* title;       // field 6
    char* text;        // field 7
    char* categories;  // field 2
    uint8_t* privateMark;
} AlmNotePadInput;

#define ALMAPI_ADDRESS_TEXTS 31
typedef struct AlmAddressInput {
    char* texts[ALMAPI_ADDRESS_TEXTS];  // fields 9, 7, 8, then 10 to 37
    char* categories;                   // field 2
    uint8_t* privateMark;               // field 1
} AlmAddressInput;

// One pointer each for fields 7 to 20, 23 to 34, 43 to 145 and 156: texts,
// except the date-times of fields 124 and 125.
#define ALMAPI_ADDRESS_EX_FIELDS 130
typedef struct AlmAddressInputEx {
    uint32_t size;  // the bytes of the structure the caller filled
    uint32_t version;
    int32_t* privateMark;  // field 1
    char* categories;      // field 2
    int32_t* field4;
    void* fields[ALMAPI_ADDRESS_EX_FIELDS];
} AlmAddressInputEx;

#define ALMAPI_URL_TEXTS 27
typedef struct AlmUrlInput {
    uint32_t size;  // the bytes of the structure the caller filled
    uint32_t version;
    int32_t* privateMark;  // field 1
    char* categories;      // field 2
    int32_t* field7;
    int32_t* field8;
    int32_t* field9;
    AlmDateTime* field10;
    char* texts[ALMAPI_URL_TEXTS];  // fields 11 to 37; field 14 is the address key
    int32_t* numbers[3];            // fields 38 to 40
} AlmUrlInput;

ALMAPI_EXPORT HALMRECORD AlmAPIAppointmentInsert(HALMFILE file, HALMSECTION section,
                                                 AlmAppointmentInput* input);  // 500
ALMAPI_EXPORT HALMRECORD AlmAPITaskInsert(HALMFILE file, HALMSECTION section,
                                          AlmTaskInput* input);  // 501
ALMAPI_EXPORT HALMRECORD AlmAPIAnniversaryInsert(HALMFILE file, HALMSECTION section,
                                                 AlmAnniversaryInput* input);  // 502
ALMAPI_EXPORT HALMRECORD AlmAPICallInsert(HALMFILE file, HALMSECTION section,
                                          AlmCallInput* input);  // 503
ALMAPI_EXPORT HALMRECORD AlmAPIAddressInsert(HALMFILE file, HALMSECTION section,
                                             AlmAddressInput* input);  // 504
ALMAPI_EXPORT HALMRECORD AlmAPINotePadInsert(HALMFILE file, HALMSECTION section,
                                             AlmNotePadInput* input);  // 505
ALMAPI_EXPORT HALMRECORD AlmAPIPlannerInsert(HALMFILE file, HALMSECTION section,
                                             AlmPlannerInput* input);  // 506
// Without `newOnly`, the record whose address key (field 14) equals the
// input's is updated instead, when there is one.
ALMAPI_EXPORT HALMRECORD AlmAPIUrlInsert(HALMFILE file, HALMSECTION section, AlmUrlInput* input,
                                         int32_t newOnly);  // 507
ALMAPI_EXPORT HALMRECORD AlmAPIAddressInsertEx(HALMFILE file, HALMSECTION section,
                                               AlmAddressInputEx* input);  // 508
// The insert of the section's type, with the input of that insert; web
// addresses are always added as new records.
ALMAPI_EXPORT HALMRECORD AlmAPIRecordInsert(HALMSECTION section, void* input);  // 450

// --- Alarms --------------------------------------------------------------------
typedef struct AlmAlarmInfo {
    AlmDateTime* when;  // reminder field 2; null: no date
    int32_t value4;     // reminder field 4 (one byte)
    int32_t value5;     // reminder field 5 (one byte)
    char* text6;        // reminder field 6, when given
    char* text7;        // reminder field 7, when given
    int32_t value10;    // the reminder's store field 10 (one byte)
} AlmAlarmInfo;

// 1 created, 0 failed after the reminder was begun, 2 refused (a host of
// another kind, one that has an alarm already, or too low a level).
ALMAPI_EXPORT int AlmAPIAlarmInsertEx(HALMFILE file, HALMRECORD host, const AlmAlarmInfo* alarm,
                                      int32_t extra);  // 709
ALMAPI_EXPORT int AlmAPIAlarmInsert(HALMFILE file, HALMRECORD host,
                                    const AlmAlarmInfo* alarm);  // 700
// The unique id (8 bytes) of the host's reminder.
ALMAPI_EXPORT int AlmAPIAlarmGetAlarmUniqID(HALMRECORD host, void* id);  // 702
// The host's section name (cut to `size` - 1 characters) and unique id.
ALMAPI_EXPORT int AlmAPIAlarmGetHost(HALMRECORD reminder, char* name, int32_t size,
                                     void* id);  // 701

// --- Binding ---------------------------------------------------------------
// The export of a fixed ordinal, null for an unknown one.
ALMAPI_EXPORT void* AlmAPIProcByOrdinal(int ordinal);
// The library's version block: the text of a version query, or null.
ALMAPI_EXPORT const char* ZoqVersionQuery(const char* query);

#ifdef __cplusplus
}
#endif
