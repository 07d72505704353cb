#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "almanor/almutil/AlmDateTime.h"

// ALMBACK: the planner's data back end. One class per role; each method names
// the ordinal it stands for. Handles are 32-bit ids from per-process tables
// (0 and 0xFFFFFFFF mean failure). A failure is a failing return value or a
// thrown CAlmException, as each method says.
namespace almback {

using Handle = uint32_t;
inline constexpr Handle kNoHandle = 0;
inline constexpr Handle kBadHandle = 0xFFFFFFFFu;

// The first word of the open record that callers hand to AlmFiles::open.
inline constexpr uint32_t kOpenSignature = 0x414C4D4Fu;

struct DirectoryCache;

// The back end's name of a planner file: a normalised absolute path and its
// components (0 folder, 1 base name, 2 extension, 13 parameters).
// NOLINTNEXTLINE(bugprone-reserved-identifier): clang's own copy loop for the arrays
struct VIRTUALFILE {
    static constexpr int kComponents = 14;
    static constexpr int kParameters = 13;

    std::string path;
    std::string components[kComponents];

    // Relative names resolve below "<data root>/Almanor" (the cache's folder);
    // a relative name may not climb out of it. False for an unusable name.
    static bool PlatformFileToVF(const DirectoryCache* cache, const char* name, VIRTUALFILE& out);
    // Writes the path (at most size - 1 bytes, terminated); false when it does not fit.
    bool VFToPlatformFile(char* buffer, std::size_t size) const;
    // Replaces one component and rebuilds the path; false for a bad index.
    bool ChangeVFComponent(int index, const char* text);

    // The text a record field keeps for the value: the path's length, ":",
    // the path, then the parameters (component 13). fromValue is false for
    // a text not made so, or one with an empty path.
    std::string toValue() const;
    static bool fromValue(std::string_view value, VIRTUALFILE& out);
};

// Settings under HKEY_LOCAL_MACHINE "Software\Pellar\Almanor\Backend": DWORD
// "Kind", DWORD "Capability3", DWORD "Capability6", string "AccessString" (the
// text the login expects). Missing values take the defaults below.
inline constexpr const char* kSettingsKey = "Software\\Pellar\\Almanor\\Backend";
struct BackendSettings {
    int kind = 2;
    bool capability3 = true;
    bool capability6 = false;
    std::string accessString = "pekt";
};

class AlmLogin {
public:
    static int start();                                 // 1100: 1 started
    static int stop();                                  // 1101
    static int capability(int which);                   // 2110: 1 present
    static int loginPlain(void* window, int reserved);  // 2101
    static int login(void* window, int word, const char* access, const void* credentials,
                     int flags);                              // 2111: 1, or 0 refused
    static int loginHandle(void* window, Handle* out);        // 2102: 1 when logged in
    static int logout(void* window);                          // 2103
    static DirectoryCache* openDirectoryCache(Handle login);  // 3112
    static int closeDirectoryCache(DirectoryCache* cache);    // 3113
    static int releaseAuxiliary(Handle handle);               // 8001
    static int backendKind();                                 // 8014: 1 or 2

    // What tests read to see that every step was undone.
    struct State {
        int starts = 0;
        std::size_t logins = 0;
        std::size_t caches = 0;
        int lastLoginFlags = 0;
    };
    static State state();
    static BackendSettings settings();
};

// Called by the change check with (value, file key).
using ChangeDispatcher = int (*)(int value, Handle key);

class AlmFiles {
public:
    // 5012: opens a planner file. Opening a file that the process already has
    // open answers its handle again. 0 on failure (an error is pending).
    static Handle open(void* window, int reserved, const VIRTUALFILE& file,
                       const uint32_t openRecord[2], Handle login, const DirectoryCache* cache,
                       int level, int flags, const void* credentials);
    static int levelHeld(Handle file);                  // 1246
    static int confirmOpen(Handle file, void* window);  // 1252
    static int beforeClose(Handle file);                // 1106
    static int close(Handle file);                      // 1104 (host sessions)
    static int closeFile(Handle file);                  // 1118
    static int beginStep(Handle file);                  // 1127: read transaction
    static int endStep(Handle file);                    // 1128
    static int beginUpdate(Handle file);                // 1129: write transaction (nests)
    static int endUpdate(Handle file, int commit);      // 1130
    static int sectionCount(Handle file);               // 1146: every section, creation order
    static int sectionName(Handle file, int position, char* buffer, int size);     // 1144
    static int getSingleUser(Handle file, int reserved);                           // 1251
    static int setSingleUser(Handle file, int singleUser);                         // 1248
    static int registerChange(Handle key, ChangeDispatcher dispatcher, int, int);  // 1155
    static int changeCheck(int value);                                             // 1108

    // 1317: 1 when a record with the 8-byte unique id at `id` was deleted, 0 when not.
    static int deletedId(Handle file, const void* id);
    // 1319: the file's four-character language code, terminated; 0 when it does not fit.
    static int languageCode(Handle file, char* buffer, int size);

    // The highest level a file grants (default 5), kept in the file.
    static int setGrantedLevel(Handle file, int level);
    struct State {
        std::size_t open = 0;
        int closes1104 = 0;
        int closes1118 = 0;
    };
    static State state();
};

class AlmSections {
public:
    // 1363: the section's name, cut to fit and terminated; 0 for a bad buffer.
    static int name(Handle section, char* buffer, int size);
    static Handle open(Handle file, const char* name);  // 1141: 0 when missing
    static int close(Handle section);                   // 1142
    static uint32_t type(Handle section);               // 1157
    static Handle file(Handle section);                 // 1160
    static int mark(Handle section, int* value);        // 1320: 1 answered
    static int fieldName(Handle section, int field, char* buffer, int size);  // 1199
    static int fieldType(Handle section, int field);     // 1206: -1 no such field
    static int fieldIndexed(Handle section, int field);  // 1212
    static int fieldIsList(Handle section, int field);   // 1211
    static int remove(Handle file, Handle section);      // 1154: the section and its records
    static int privilege(Handle section);                // 1162
    static int recordCount(Handle section);              // 1219
};

// Record positions of AlmRecords::byPosition.
inline constexpr int kFirst = -1;
inline constexpr int kNext = -2;
inline constexpr int kCurrent = -3;
inline constexpr int kPrevious = -4;
inline constexpr int kLast = -5;

class AlmRecords {
public:
    static Handle create(Handle section);                               // 1168: new, in edit
    static Handle byPosition(Handle section, int index, int position);  // 1169: 0 none
    static int release(Handle record);                                  // 1170
    static int save(Handle record);                                     // 1171
    static int beginEdit(Handle record);                                // 1172: 1 granted, 2 busy
    static int cancelEdit(Handle record);                               // 1173
    static Handle section(Handle record);                               // 1177
    // 1178: opens the first record, in the order of `index`, whose value of that
    // field equals `key` (a value as AlmFields::write takes it); 0 when none.
    static Handle find(Handle section, int index, const void* key, int length);
    // 1196: as 1178, and `count` receives how many records hold the key.
    static Handle search(Handle section, int index, const void* key, int length, int* count);
    // The search flags of the forms below: 1 exact, 2 texts compare as 1382.
    static constexpr int kFindExact = 1;
    static constexpr int kFindCollate = 2;
    // 1178 with flags: exact finds an equal value only; otherwise the first
    // entry at or after the key. Stands the index's walk on it.
    static Handle find(Handle section, int index, const void* key, int length, int flags);
    // 1196, the prefix search: stands on the first entry that begins with the
    // key or else on the next one (exact: only one that begins with it);
    // `count` receives the entry's place in the index's order (from 0), which
    // the walk's steps count on from.
    static Handle search(Handle section, int index, const void* key, int length, int flags,
                         int* count);
    // 1218: the text of the entry at place `count` of the index (for a list
    // field the element the record stands under); 0 when there is none or it
    // does not fit.
    static int indexText(Handle section, int index, int count, char* buffer, int size);
    static int position(Handle record);     // 1174: 1-based, in the order of index 0
    static int number(Handle record);       // 1179: the record's stable number in the file
    static int remove(Handle record);       // 1180: deletes a record being edited
    static int undeletable(Handle record);  // 1195
    // 1326: the records whose number in field `index` lies from *low to *high,
    // in that index's order; the array stays valid until 1324 releases it with
    // every record in it.
    static Handle* keyRange(Handle section, int index, const int32_t* low, const int32_t* high,
                            int* count);
    static int releaseKeyRange(Handle* records);  // 1324
};

class AlmFields {
public:
    // 1201: a pointer into the record's buffer, valid until the record is
    // released or the field written; null when the value is missing.
    static const void* read(Handle record, int field, int reserved);
    // 1202: length -1 is a zero-terminated text; for fixed-size types any
    // positive length means the type's size; arrays give the byte count.
    static int write(Handle record, int field, const void* value, int length);
    static const void* readElement(Handle record, int field, int element);  // 8390
    static int writeElement(Handle record, int field, int element, const void* value,
                            int length);        // 8391
    static int size(Handle record, int field);  // 1203: bytes of the value, 0 when missing
};

// Section type of the file-link section.
inline constexpr uint32_t kFileLinkSection = 0xFFFFFFF9u;

// A file's context and its file-link records. Our store keeps every section
// in the planner file itself, so a file's context is the file and its
// included file is the planner file.
class AlmFileContext {
public:
    static Handle of(Handle section);                           // 1147: 0 for a bad section
    static int includedFile(Handle context, VIRTUALFILE& out);  // 1116: 1 filled
    // 1111: a new file-link record (in edit, not yet saved) of the file's
    // file-link section with store field 3 holding `value`; 0 when the file
    // has no such section.
    static Handle createLink(Handle file, const VIRTUALFILE& value, int reserved);
    // 1114: deletes a saved file-link record of the context's file with its
    // links; its handle stays open, as a record never saved.
    static int removeLink(Handle context, Handle record);
};

// The message record posted to an inbox (4109), in this order.
struct AlmInboxMessage {
    int32_t kind = 0;
    const AlmDateTime* posted = nullptr;
    const char* subject = nullptr;
    int32_t values[5] = {};
    int32_t reserved[2] = {};
    int32_t flag = 0;
    int32_t second = 0;
    int32_t third = 0;
};

// The planner's inboxes: one per owner, kept in a per-user SQLite file
// "inbox.db" below "<data root>/Almanor".
class AlmInbox {
public:
    // 5903: the owner's inbox name into `buffer`; 0 when it does not fit.
    static int ownerName(int32_t owner, char* buffer, int size);
    static Handle open(int32_t owner, const char* name, int reserved);  // 4107: 0 on failure
    static int post(Handle inbox, const AlmInboxMessage* message);      // 4109: 1 posted
    static int close(Handle inbox, int flags);                          // 4108

    // What an inbox holds, oldest first (for its readers and the tests).
    struct Stored {
        int32_t kind = 0;
        std::string posted;  // "YYYY-MM-DD hh:mm:ss"
        std::string subject;
        int32_t values[5] = {};
        int32_t flag = 0;
    };
    static std::vector<Stored> messages(const char* name);
};

// Links between records. Adding stores both directions, each with its kind;
// removing a link removes its reverse too.
class AlmLinks {
public:
    static int add(Handle from, Handle to, int kind, int backKind);  // 1224
    static int test(Handle record, int kind);                        // 1233: 1 when linked
    static Handle first(Handle record, int kind);  // 1227: a walk at the first link, 0 none
    static int next(Handle walk);                  // 1228: 1 moved on, 0 at the end
    static Handle other(Handle walk);              // 1226: opens the record at the other end
    static int release(Handle walk);               // 1225
    static int remove(Handle walk);                // 1230: the link under the walk

    // The forms the interface library's link exports call. A kind of -1 means
    // any kind, as 0 does for the walk above.
    // 1228, record form: an entry at the link after the one last handed out
    // for this record (by 1227 or by this), 0 at the end. The entry is a walk
    // handle like 1227's; 1225 releases it.
    static Handle nextOf(Handle record);
    static int test(Handle from, Handle to, int kind);    // 1233: 1 when from -> to exists
    static int remove(Handle from, Handle to, int kind);  // 1230: only from -> to; 1 removed
    static int removeEntry(Handle walk);                  // 1229: the one entry under the walk
};

// Reminders: the lists that say which reminders a section holds, and the
// second handle through which a reminder is joined to its host.
class AlmAlarms {
public:
    // 2512: puts a reminder of the file on the section's reminder list, kept
    // in the file; a record not yet saved goes on it when first saved. 1 listed.
    static int listReminder(Handle section, Handle reminder);
    // Opens the listed reminder at `index` (0 first, listing order) that
    // still exists; 0 past the end.
    static Handle listedReminder(Handle section, int index);
    // 1187: a second handle on the same saved record, released by the caller;
    // kBadHandle when there is none.
    static Handle companion(int reserved, Handle record);
};

// The back end's two text comparisons; both ignore ASCII case and compare
// other bytes as they are (UTF-8 orders by code point). Negative, 0 or positive.
class AlmCollate {
public:
    static int compare(std::string_view a, std::string_view b);  // 1381: index order
    // 1382: as 1381 with leading blanks ignored; the file is not consulted.
    static int collate(Handle file, const char* a, const char* b);
};

// What a host session asks of the back end about itself and its files.
class AlmHostInfo {
public:
    // 3102: "<name> <version>; data folder <folder>" into the buffer; 0 when
    // it does not fit or there is no cache.
    static int startupText(void* window, const DirectoryCache* cache, char* buffer, int size,
                           int32_t* scratch);
    // 1116: the file's name as the back end keeps it; 0 for an unknown file.
    static int fileName(Handle file, VIRTUALFILE& out);
    // 1333: the character set of the file's texts ("UTF-8"); 0 when it does not fit.
    static int characterSet(Handle file, char* buffer, int size);
};

// 8102: classifies an attendee name by its form. Types: 1 a local user, 2 an
// e-mail address (holds "@"), 8 a resource (begins with "#"), 64 a group
// (begins with "*"). Kinds: 0 the organiser (ends with " (organiser)"), 1
// required, 2 optional (in square brackets), 3 a resource, 4 a group.
// Answers 1; 0 for a null name.
class AlmAttendees {
public:
    static int classify(const char* name, Handle record, int32_t* type, int32_t* kind,
                        int reserved);
};

// One field of a new section (1204): store field, name, type code, 1.
struct AlmFieldDefinition {
    int32_t field;
    const char* name;
    int32_t type;
    int32_t one;
};

// Sections that a caller lays out itself. A created section has store field
// 0 (the record id), 1 (a 32-bit value) and 2 (the change time) defined; the
// sync sections (4096 to 4098) read store field 2 as the record's change time.
class AlmDefine {
public:
    // 1143: 1 created, 0 when the name is taken or empty.
    static int createSection(Handle file, const char* name, uint32_t type);
    // 1204: defines the fields; the number defined (it stops at a bad one).
    static int defineFields(Handle section, const AlmFieldDefinition* definitions, int count);
    // 1217: declares key `code` over the zero-terminated store fields; 1 done.
    static int declareKey(Handle section, int code, const int16_t* fields);
    // The store fields of a declared key, zero-terminated into `fields`; the count.
    static int keyFields(Handle section, int code, int16_t* fields, int capacity);
    // 1240: a new record in edit whose id the caller writes (store field 0,
    // two 32-bit values) before saving; an id already in use is refused.
    static Handle createWithoutId(Handle section);
    // Lets an open record keep its section open until the record is released,
    // so a caller may close its own handle of the section. 1 done.
    static int holdSection(Handle record);
};

// Record access for synchronisation.
class AlmSync {
public:
    // Brackets around a section's work: a write bracket is one update of the
    // file (1149/1150), a read bracket one pinned snapshot (1151/1152). They
    // nest with the file's other steps and are ended in reverse order; ending
    // a bracket the section has not open answers 0. A write bracket always
    // commits what was written in it: the changed flag only says whether the
    // caller changed anything. Brackets a section still holds when it is
    // closed for the last time are ended then.
    static int startWriting(Handle section);                  // 1149: 1 open
    static int finishedWriting(Handle section, int changed);  // 1150
    static int startReading(Handle section);                  // 1151: 1 open
    static int finishedReading(Handle section);               // 1152
    // 1368: the record's sequence number, 1 when first saved and one more at
    // every save after. 1 answered, 0 for a record never saved.
    static int sequence(Handle record, int32_t* out);
    // 3168: stores a copy of a saved record's stored values in its section,
    // marked as a conflict copy of it. The copy's record number, 0 on failure.
    static int createConflict(Handle record);
    // The record number of the record that `record` is a conflict copy of, 0
    // when it is none.
    static int conflictOf(Handle record);
    // 1325: takes `record` out of a key-range array of 1326 and releases it;
    // the array stays terminated. 1 when it was in the array.
    static int removeFromKeyRange(Handle* records, Handle record);
    // 1188: 1 while the record is being edited through this handle.
    static int beingEdited(Handle record);
};

// The repeat section of a file (type 0xFEFFFFED, "__REPEAT") holds one pattern
// record per repeat. Links between the records of a repeat:
//   master -> pattern 512 (back 1024); instance -> master 512 (back 2048);
//   instance -> next instance 128 (back 256).
// The master is the first instance of the chain.
inline constexpr uint32_t kRepeatSectionType = 0xFEFFFFEDu;
inline constexpr int kLinkNext = 128;
inline constexpr int kLinkPrevious = 256;
inline constexpr int kLinkMaster = 512;
inline constexpr int kLinkPatternMaster = 1024;
inline constexpr int kLinkInstance = 2048;

// What makes a repeat (5504). Fields not set are 0.
struct AlmRepeatDescriptor {
    AlmDateTime start;
    AlmDateTime end;     // the repeat ends on this day
    uint16_t timeFrame;  // 0 once, 1 weekly, 2 monthly by day, 3 monthly by weekday, 4 yearly
    uint16_t every;      // every n-th week, month or year (0 counts as 1)
    int32_t dayCount;
    const uint16_t* days;  // selected day numbers, ascending
    uint16_t quantityOrEnd;
    uint16_t quantityLessOne;
    uint16_t unit;
    uint16_t weekends;  // 0 keep, 1 skip, 2 move to Friday, 3 to Monday, 4 nearest weekday
};

// An instance callback: (operation, instance index (0 master, 1 others, 2 the
// last), value, start, end, record, value, block, three values) -> the record,
// or kBadHandle on failure.
using RepeatInstanceCallback = Handle (*)(int32_t, int32_t, int32_t, const AlmDateTime*,
                                          const AlmDateTime*, Handle, int32_t, void*, int32_t,
                                          int32_t, int32_t);

// (a, b, the instance's record number, c, d, the instance's 0-based place in
// the chain); non-zero counts the instance as selected.
using RepeatSelectCallback = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

class AlmRepeats {
public:
    // 5507: a repeat context: the file's repeat section, open (0 when the file
    // has none). 5508 releases it as 1142 does.
    static Handle openContext(Handle file);
    static int closeContext(Handle context);
    // 5510: calls `callback` for each stored instance of the repeat that
    // `record` belongs to, in chain order; *scratch receives the number of
    // instances. 1 when the callback selected one, 0 when none (or no repeat).
    static int select(int32_t a, Handle context, Handle record, int32_t b, int32_t* scratch,
                      int32_t reserved1, int32_t reserved2, int32_t c, int32_t reserved3, int32_t d,
                      RepeatSelectCallback callback);
    // The record opened at the other end of the first link of `kind`, 0 when none.
    static Handle linked(Handle record, int kind);

    // The engine. 5504 stores a pattern record from `descriptor` (the dates of
    // every instance among it, fields 12 and 13) and answers it open and in
    // edit, so the caller can finish and save it.
    static Handle makePattern(Handle context, const AlmRepeatDescriptor* descriptor, int reserved);
    // 5500: makes the instances of `master` after the pattern: for each date
    // the callback is asked (operation 2, index 0 for the master) for the
    // instance record, which the engine saves and links; the pattern's date
    // lists get each instance's start and end (the master's length). All of
    // it or nothing is stored. Non-zero on success. The engine never changes
    // stored instances (operations 0 and 3): a changed repeat is deleted and
    // made anew.
    static int makeInstances(int reserved, Handle context, Handle master, Handle* pattern,
                             const char* text, RepeatInstanceCallback callback, int reserved2,
                             void* block, int reserved3, int reserved4, int reserved5);
    // 5501: deletes instances of the repeat `record` belongs to, each through
    // the callback (operation 1): mode 100 all of them and the pattern, 101
    // `record` alone, 102 `record` and the later ones. The chain is joined
    // again around what went, and the instances it is joined at count as
    // changed (their sequence numbers move on); a repeat left with no instance loses its
    // pattern. *out receives the number deleted. Non-zero on success.
    static int deleteInstances(int reserved, Handle context, Handle record, int32_t* out,
                               const char* text, RepeatInstanceCallback callback, int reserved2,
                               void* block, int mode, int value, int reserved3);
    // 5503: a readable description into `buffer` (at most size - 1 bytes).
    static int describe(char* buffer, int size, const char* text, int timeFrame, int every,
                        const uint16_t* days, int dayCount, const char* startText,
                        const char* endText);
    // 5509: *answer = 1 when the record belongs to a repeat. 1 answered.
    static int isRepeating(Handle context, Handle record, int32_t* answer, int reserved1,
                           int reserved2);
    // 1175: a new record of `record`'s section holding its values, in edit
    // and not yet saved.
    static Handle copy(int reserved, Handle record, int reserved2);
    // 1181: prepares a record for change (an edit); 1 granted, 2 locked.
    static int prepare(Handle record);
    // 1185: undoes a copy of 1175: nothing of it is kept. 1 done.
    static int undoCopy(Handle record);
    // 1183: brings a calendar record up to date after a change of its times
    // (an end before the start becomes the start). A handle not in edit is
    // edited and saved here. 1 done.
    static int calendarUpdate(Handle record);
    // 1234: the kind of the link under a walk, 0 when none.
    static int linkKind(Handle walk);
};

namespace testing {
// Makes the operation of `ordinal` answer `result` without doing its work
// (1100, 1143, 1155, 1204, 1217, 2101, 2102, 2111, 3112 and 5012). A failed login, login-handle
// query or directory cache also leaves its error pending, as a real one does.
void setFault(int ordinal, long long result);
void clearFaults();
// The section mark (read by 1320) and the undeletable mark (1195).
void setSectionMark(Handle file, const char* section, int mark);
void setUndeletable(Handle record, bool on);
void setLanguage(Handle file, const char* code);
}  // namespace testing

}  // namespace almback
