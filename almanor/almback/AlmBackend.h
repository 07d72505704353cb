#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    static Handle open(Handle file, const char* name);  // 1141: 0 when missing
    static int close(Handle section);                   // 1142
    static uint32_t type(Handle section);               // 1157
    static Handle file(Handle section);                 // 1160
    static int mark(Handle section, int* value);        // 1320: 1 answered
    static int fieldName(Handle section, int field, char* buffer, int size);  // 1199
    static int fieldType(Handle section, int field);     // 1206: -1 no such field
    static int fieldIndexed(Handle section, int field);  // 1211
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
                            int length);  // 8391
};

namespace testing {
// Makes the operation of `ordinal` answer `result` without doing its work
// (1100, 1155, 2101, 2102, 2111, 3112 and 5012). A failed login, login-handle
// query or directory cache also leaves its error pending, as a real one does.
void setFault(int ordinal, long long result);
void clearFaults();
}  // namespace testing

}  // namespace almback
