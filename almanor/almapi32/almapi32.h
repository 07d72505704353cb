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

// --- Host sessions ---------------------------------------------------------------
// A host is a process that has logged in to the back end itself; it shares its
// login with the library instead of the library logging in again.
ALMAPI_EXPORT HALMSESSION AlmAPIInitFromHost(ALMWND window, ALMINSTANCE instance,
                                             uint32_t backendHandle, int32_t unused);  // 1000
ALMAPI_EXPORT int AlmAPITermFromHost(int32_t unused);                                  // 1001
ALMAPI_EXPORT HALMFILE AlmAPIFileOpenedByHost(HALMSESSION session, HALMFILE file);     // 1002
ALMAPI_EXPORT int AlmAPIFileClosingByHost(HALMFILE file);                              // 1003
// The buffer of AlmAPIGetInitInfo: the back end's start-up text.
#define ALMAPI_INIT_INFO_SIZE 1024
ALMAPI_EXPORT int AlmAPIGetInitInfo(HALMSESSION session, char* buffer);  // 1004
// The buffer AlmAPIGetFileInfo writes a file's path into must hold
// ALMAPI_PATH_MAX bytes; a path that does not fit answers 0 and writes nothing.
#define ALMAPI_PATH_MAX 4096
ALMAPI_EXPORT int AlmAPIGetFileInfo(HALMFILE file, char* buffer);  // 1005
// Writes the file's character set into (charset, charsetSize) and its language
// code into (language, languageSize); 0 for a file the session has not open.
ALMAPI_EXPORT int AlmAPIFileCCStrInfo(HALMSESSION session, HALMFILE file, char* language,
                                      int32_t languageSize, char* charset,
                                      int32_t charsetSize);  // 1607

// --- Options, checksum and RTF ---------------------------------------------------
// An options handle: an options record, a small negative "no options" value
// (-1 Calendar, -3 To Do, -4 Address, -5 Anniversary, -6 Phone log, -7
// Notepad) or the planner's default block. Close every handle that is not null.
// `key` is the value of the option section's key field: in a standard file the
// 8-byte unique id of the section's catalogue record.
typedef void* HALMOPTIONS;
ALMAPI_EXPORT HALMOPTIONS AlmAPIOptionsOpen(HALMFILE file, uint32_t type, const char* key);  // 1601
// Only the low 16 bits of `field` count.
ALMAPI_EXPORT const void* AlmAPIOptionsFieldGet(HALMOPTIONS options, uint32_t field);  // 1602
ALMAPI_EXPORT int AlmAPIOptionsClose(HALMOPTIONS options);                             // 1603
// CRC-32 most significant bit first (generator 0x04C11DB7) without an initial
// value or a final XOR: pass 0xFFFFFFFF first for CRC-32/MPEG-2.
ALMAPI_EXPORT uint32_t AlmAPIUpdateCrc(uint32_t crc, const void* bytes, uint32_t count);  // 1600
// RTF to plain text, always terminated within `size` bytes (size 0 writes
// nothing). When the text does not fit it ends where writing stopped, and
// `cutoff` (optional) reads 1 when input remained.
ALMAPI_EXPORT int AlmAPIRTF2Plain(char* destination, uint32_t size, const char* rtf,
                                  uint32_t length, int32_t* cutoff);  // 1604

// --- Scheduling ------------------------------------------------------------------
typedef struct AlmSchedInfo {
    const void* first;   // API field 6, into the open record's data
    const void* second;  // API field 7, into the open record's data
    char text8[1024];
    char list2[1024];  // API field 2 as a comma list
    char text11[1024];
    char text12[1024];
    int32_t value1;
    int32_t value15;
} AlmSchedInfo;

typedef struct AlmAttendeeInfo {
    char name[1024];
    uint8_t kind;   // 0 to 4, 5 for any other
    uint16_t type;  // 1, 2, 4, 8, 64, 128, 256, 512 or 1024; 0 for any other
} AlmAttendeeInfo;

ALMAPI_EXPORT int AlmAPIRecordHasSchedInfo(HALMRECORD record);  // 480
// The two list buffers hold 1024 bytes each.
ALMAPI_EXPORT int AlmAPIRecordGetSchedInfo(HALMRECORD record, AlmSchedInfo* info, char* required,
                                           char* optional);  // 482
// The whole list's length + 1, whatever fits in `size`.
ALMAPI_EXPORT int AlmAPIRecordGetAttendeeList(HALMRECORD record, char* buffer,
                                              int32_t size);  // 481
// The attendee walk keeps one cursor per open file, shared by all the file's
// records: like the section scan's counter and the library's other
// process-wide state, it is not locked, and callers walk from one thread at a
// time.
ALMAPI_EXPORT int AlmAPIRecordAttendeeGetFirst(HALMRECORD record, AlmAttendeeInfo* info);  // 485
ALMAPI_EXPORT int AlmAPIRecordAttendeeGetNext(HALMRECORD record, AlmAttendeeInfo* info);   // 487
// --- Record access for synchronisation ---------------------------------------
// A repeat description. Read back by AlmAPIRecordRepeatInfo, rptCount is the
// number of selected days; when making a repeat it is the quantity and rptUnit
// its unit (0 days, 1 weeks, 2 months, 3 years).
typedef struct AlmRepeatInfo {
    int32_t rptTimeFrame;
    int32_t rptEvery;
    int32_t rptDay[52];  // 1: the day is selected
    int32_t bQtyOrEndTme;
    int32_t rptCount;
    int32_t rptUnit;
    AlmDateTime* lpdtEndTime;  // the caller's; may be null
    int32_t wAtWeekends;
} AlmRepeatInfo;

// One section of a file's section catalogue (308 bytes); texts are cut to fit.
typedef struct AlmSectionInfo {
    uint32_t reserved;  // never touched
    uint32_t type;      // 0: no section found
    uint32_t flags;
    char groupName[31];
    char sectionName[128];
    char secondText[129];
    uint32_t recordId[2];
} AlmSectionInfo;

// A collection: a zero-terminated array of 32-bit record ids, each usable as a
// record handle once widened, owned by the collection until it is closed.
typedef void* HALMCOLLECTION;

// (a, b, instance record, c, d, instance's place) of AlmAPIRecordRepeatSelect.
typedef int32_t (*AlmRepeatSelectCallback)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

// To-do status values.
#define ALMAPI_TODO_OVERDUE 0
#define ALMAPI_TODO_CURRENT 1
#define ALMAPI_TODO_NOT_STARTED 2
#define ALMAPI_TODO_UNDETERMINED 3

// Brackets: the caller ends every bracket it began, also after a failure.
ALMAPI_EXPORT int AlmAPIStartReading(HALMSECTION section);                        // 1300
ALMAPI_EXPORT void AlmAPIFinishedReading(HALMSECTION section);                    // 1301
ALMAPI_EXPORT int AlmAPIStartWriting(HALMSECTION section);                        // 1302
ALMAPI_EXPORT int AlmAPIFinishedWriting(HALMSECTION section, int32_t changed);    // 1303
ALMAPI_EXPORT int AlmAPIRecordGetSequence(HALMRECORD record, int32_t* sequence);  // 1400
// Stores a copy of the record marked as its conflict copy; the copy's number.
ALMAPI_EXPORT int AlmAPIRecordCreateConflict(HALMRECORD record);  // 1401
// Opens the record at `position` (1-based) in the order of an API key field.
ALMAPI_EXPORT HALMRECORD AlmAPIRecordOpenEx(HALMSECTION section, uint32_t field,
                                            int32_t position);  // 1402
// The records whose number in an API key field lies from *low to *high; *count
// receives how many.
ALMAPI_EXPORT HALMCOLLECTION AlmAPIRecordCollectionFind(HALMSECTION section, uint32_t field,
                                                        const int32_t* low, const int32_t* high,
                                                        int32_t* count);  // 1410
ALMAPI_EXPORT int AlmAPIRecordCollectionRemoveRecord(HALMCOLLECTION collection,
                                                     HALMRECORD record);   // 1411
ALMAPI_EXPORT int AlmAPIRecordCollectionClose(HALMCOLLECTION collection);  // 1412
ALMAPI_EXPORT HALMRECORD AlmAPIRecordRepeatOpen(HALMRECORD record);        // 1413
// *count receives the entries of the first date list; the two list pointers
// point into the repeat record, valid until it is closed. A second list with
// fewer entries than the first is not handed out (result 2).
ALMAPI_EXPORT int AlmAPIRecordRepeatInfo(HALMRECORD repeat, AlmRepeatInfo* info, int32_t* count,
                                         const AlmDateTime** dates,
                                         const AlmDateTime** second);  // 1405
ALMAPI_EXPORT int AlmAPIRecordRepeatSelect(HALMRECORD record, int32_t a, int32_t b, int32_t c,
                                           int32_t d);         // 1404
ALMAPI_EXPORT int AlmAPIRecordRepeatClose(HALMRECORD repeat);  // 1414
ALMAPI_EXPORT int AlmAPIRecordGetType(HALMRECORD record);      // 1406
// The scan's position is one counter for the whole process, unlocked by
// contract: one scan at a time, on one thread.
ALMAPI_EXPORT HALMSECTION AlmAPISectionInfoFirst(HALMFILE file, AlmSectionInfo* info);  // 1407
ALMAPI_EXPORT int AlmAPISectionInfoNext(HALMSECTION sections, AlmSectionInfo* info);    // 1408
ALMAPI_EXPORT int AlmAPISectionInfoClose(HALMSECTION sections);                         // 1409
ALMAPI_EXPORT int AlmAPICalcTodoStatus(HALMRECORD todo);                                // 1500
ALMAPI_EXPORT int AlmAPIUpdateTodoStatus(HALMSECTION todo);                             // 1501

// --- Repeating records ---------------------------------------------------------
// One instance's dates of AlmAPIRecordGetRepeatInfo.
typedef struct AlmRepeatDate {
    AlmDateTime start;
    AlmDateTime end;
} AlmRepeatDate;

// (record, user value) per record of a repeat's chain; non-zero stops the walk.
typedef int32_t (*AlmRepeatScanCallback)(HALMRECORD record, intptr_t user);

// Makes the record the master of a repeat of its section's kind (calendar,
// planner, to-do, anniversary, phone log); `text` (1024 bytes, may be null)
// receives a readable description. 1 made, 2 a kind without repeats, 0 failed
// (also for a record that repeats already).
ALMAPI_EXPORT int AlmAPIRecordRepeatInsert(HALMRECORD master, AlmRepeatInfo* info,
                                           char* text);  // 510
// As 510, with the day flags of the session's repeat day array merged in.
ALMAPI_EXPORT int AlmAPIRecordRepeatInsertAlt(HALMRECORD master, AlmRepeatInfo* info,
                                              char* text);  // 517
ALMAPI_EXPORT int AlmAPIRepeatArrayInsert(int32_t day);     // 519
// Modes: 100 every instance and the repeat, 101 this instance, 102 this and
// the later ones.
ALMAPI_EXPORT int AlmAPIRecordRepeatDelete(HALMRECORD record, int32_t mode,
                                           int32_t value);                     // 515
ALMAPI_EXPORT int AlmAPIRecordIsRepeating(HALMRECORD record);                  // 516
ALMAPI_EXPORT int AlmAPIRecordRepeatGetMaster(HALMRECORD instance, void* id);  // 521
// `size` holds the byte size of `dates` and receives the bytes all instances need.
ALMAPI_EXPORT int AlmAPIRecordGetRepeatInfo(HALMRECORD record, AlmRepeatInfo* info,
                                            AlmRepeatDate* dates, int32_t* size);  // 522
ALMAPI_EXPORT int AlmAPIRecordRepeatScanRecord(HALMRECORD record, AlmRepeatScanCallback callback,
                                               intptr_t user, int32_t* answer);  // 523
ALMAPI_EXPORT HALMRECORD AlmAPIRecordOpenRepeatFirst(HALMRECORD record);         // 524
ALMAPI_EXPORT HALMRECORD AlmAPIRecordOpenRepeatNext(HALMRECORD record);          // 525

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
// --- Synchronisation sets, log and maps ------------------------------------------
// Records a sync partner keeps in the planner file: sync sets (one record per
// planner record and partner), the sync log "__SYNCLOG" and sync maps. A null
// pointer in a values block leaves its field unwritten.
typedef struct AlmSyncSetValues {
    const int32_t* value1;       // API field 1, passed through
    const char* pdaUniqId;       // "PdaUniqId"
    const char* pdaSequence;     // "PdaSequence"
    const int32_t* almSequence;  // "AlmSequence"
    const int32_t* flags;        // "Flags"
} AlmSyncSetValues;

typedef struct AlmSyncLogValues {
    const char* pdaName;
    const char* pdaUserName;
    const char* pdaId;
    const char* sectionName;
    const AlmDateTime* dateTime;  // null: the current local time (gmtOffset 0)
    const int32_t* status;
    const char* subject;
    const char* body;
} AlmSyncLogValues;

typedef struct AlmSyncMapValues {
    const char* name;
    const uint16_t* count;    // null: none of the four below is written
    const uint16_t* source;   // count values
    const int32_t* dataType;  // count values
    const char* dataTag;
} AlmSyncMapValues;

// The "Flags" value of a sync set's last-sync record.
#define ALMAPI_SYNC_LAST_SYNC_FLAG 0x01000000

// Create: 1 created, 2 not.
ALMAPI_EXPORT int AlmAPISyncSetCreate(HALMFILE file, const char* name);  // 1100
// Linking a planner record keeps the other partners' records that were in
// step with it (their "AlmSequence" equal to its sequence number) in step; at
// most 255 of them are kept so.
ALMAPI_EXPORT HALMRECORD AlmAPISyncSetInsert(HALMSECTION syncSet, HALMRECORD planner,
                                             const AlmSyncSetValues* values,
                                             HALMRECORD second);  // 1101
ALMAPI_EXPORT HALMRECORD AlmAPIFirstSyncRecFromSectionRec(HALMSECTION syncSet,
                                                          HALMRECORD planner);  // 1102
ALMAPI_EXPORT HALMRECORD AlmAPINextSyncRecFromSectionRec(HALMSECTION syncSet,
                                                         HALMRECORD planner);  // 1103
ALMAPI_EXPORT HALMRECORD AlmAPIFirstSectionRecFromSyncRec(HALMRECORD syncRecord,
                                                          HALMSECTION* section);  // 1104
ALMAPI_EXPORT HALMRECORD AlmAPINextSectionRecFromSyncRec(HALMRECORD syncRecord,
                                                         HALMSECTION* section);  // 1105
ALMAPI_EXPORT int AlmAPISyncSetLinkSectionRec(HALMRECORD syncRecord, HALMRECORD planner,
                                              int32_t keepInStep);       // 1106
ALMAPI_EXPORT int AlmAPISyncLogCreate(HALMFILE file, const char* name);  // 1107
ALMAPI_EXPORT HALMRECORD AlmAPISyncLogInsert(HALMFILE file,
                                             const AlmSyncLogValues* values);  // 1108
ALMAPI_EXPORT int AlmAPISyncMapCreate(HALMFILE file, const char* name);        // 1109
ALMAPI_EXPORT HALMRECORD AlmAPISyncMapInsert(HALMSECTION syncMap,
                                             const AlmSyncMapValues* values);  // 1110
ALMAPI_EXPORT int AlmAPISyncSetDelete(HALMRECORD syncRecord);                  // 1112
ALMAPI_EXPORT int AlmAPISyncSetLastSyncDate(HALMSECTION syncSet);              // 1113
// 0 and the no-date-low value when the set has no last-sync record.
ALMAPI_EXPORT int AlmAPISyncGetLastSyncDate(HALMSECTION syncSet, AlmDateTime* date);  // 1114
ALMAPI_EXPORT int AlmAPISyncDeleteLastSyncDateRecord(HALMSECTION syncSet);            // 1115

// --- Binding ---------------------------------------------------------------
// The export of a fixed ordinal, null for an unknown one.
ALMAPI_EXPORT void* AlmAPIProcByOrdinal(int ordinal);
// The library's version block: the text of a version query, or null.
ALMAPI_EXPORT const char* ZoqVersionQuery(const char* query);

#ifdef __cplusplus
}
#endif
