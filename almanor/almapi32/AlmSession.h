#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "almanor/almapi32/almapi32.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almutil/AlmException.h"

// One section opened through the library, kept in its file's section list.
struct AlmSectionEntry {
    static constexpr std::size_t kCutoutCapacity = 52;

    almback::Handle file = almback::kNoHandle;
    almback::Handle section = almback::kNoHandle;
    uint32_t type = 0;
    int32_t letterField = 0;     // the field with a record's tab letter
    int32_t cutoutKeyField = 0;  // the field the word index is built from
    int32_t secondOption = 0;
    char cutoutString[kCutoutCapacity] = {};
    uint8_t sectionId[8] = {};  // the unique id of the section's catalogue record
    int32_t orderField = 0;     // the API field of the last order records were opened in
    std::string name;
};

// One open file of a session.
struct AlmFileEntry {
    almback::Handle file = almback::kNoHandle;
    int32_t openCount = 0;
    int32_t level = 0;  // the level asked for at open
    // The open sections and the attendee cursor belong to the section and
    // scheduling exports; the cursor's buffer is released at close.
    std::unique_ptr<char[]> textBuffer;
    std::size_t textOffset = 0;
    std::thread::id thread;
    std::list<std::unique_ptr<AlmSectionEntry>> sections;
};

// The process's session; its address is the session handle.
struct AlmSession {
    static constexpr int32_t kHostSession = 0x8000;

    ALMINSTANCE instance = nullptr;
    int32_t resourceWord = 0;
    ALMWND window = nullptr;
    pid_t processKey = 0;
    uint16_t referenceCount = 0;
    AlmMessageCallback messageCallback = nullptr;
    char* messageBuffer = nullptr;
    int32_t messageBufferSize = 0;
    int32_t flags = 0;
    almback::Handle backendHandle = almback::kNoHandle;
    int32_t hostWord = 0;
    almback::DirectoryCache* directoryCache = nullptr;
    almback::Handle auxiliary = almback::kNoHandle;
    std::list<std::unique_ptr<AlmFileEntry>> openFiles;
    std::FILE* logFile = nullptr;  // the diagnostic log, while open
    int32_t repeatDays[52] = {};   // the repeat day array; only ever set
};

namespace almapi {

// The library lock: guards the session list and the open-file lists only.
std::recursive_mutex& libraryLock();
// The session of the calling process, or null. Call under the lock.
AlmSession* processSession();
// True when `session` is the calling process's session. Call under the lock.
bool isProcessSession(const AlmSession* session);

// Section types as planner files and callers number them.
inline constexpr uint32_t kCalendar = 256;
inline constexpr uint32_t kPlanner = 512;
inline constexpr uint32_t kToDo = 768;
inline constexpr uint32_t kAddress = 1024;
inline constexpr uint32_t kNotepad = 1280;
inline constexpr uint32_t kNotepadPages = 1296;
inline constexpr uint32_t kAnniversary = 1536;
inline constexpr uint32_t kPhoneLog = 1792;
inline constexpr uint32_t kWebAddress = 2304;

// True for a back-end handle that names an open record, link or entry.
inline bool opened(almback::Handle h) {
    return h != almback::kNoHandle && h != almback::kBadHandle;
}

// Pointer-sized API handles from the back end's 32-bit ids; -1 stays -1.
inline void* toApi(almback::Handle h) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an id, never dereferenced
    return reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<int32_t>(h)));
}
inline almback::Handle fromApi(const void* h) {
    return static_cast<almback::Handle>(reinterpret_cast<intptr_t>(h));
}

// Step 6 of the frame: reports a caught error at once when almutil asks for it.
void reportCaught(const CAlmException& e);

// The export frame: runs `body`; a back-end error ends here, marked caught,
// and the failure value comes back. Any other exception goes on to the caller.
template <typename R, typename Body>
R exportFrame(R failure, Body&& body) {
    try {
        return body();
    } catch (CAlmException& e) {
        e.setCaught(true);
        reportCaught(e);
        return failure;
    }
}

template <typename Body>
void exportFrameVoid(Body&& body) {
    exportFrame(0, [&] {
        body();
        return 0;
    });
}

// The routine through which almutil's reports reach the caller.
int outputRoutine(void* window, int word, const char* caption, int messageId, unsigned type,
                  std::span<const AlmValue> values);

// Shows a message to the user through the prompt interface (a message box's
// type 0x40 is the information icon). Answers 1, as OK.
int prompt(const char* text, const char* caption, unsigned type);

// The file entry of the process's session for `file`, or null. Call under the lock.
AlmFileEntry* findFileEntry(almback::Handle file);

// Access checks for the data exports: 2 file not recorded, 1 passes, 0 refused
// (error 44 raised when `raise` is set).
int checkFileAccess(almback::Handle file, int level, bool raise);
int checkSectionAccess(almback::Handle section, int level, bool raise);

// The current local time as the library makes it itself (gmtOffset 0).
AlmDateTime currentLocalTime();
// Stores the current local time (gmtOffset 0); 1.
int fillCurrentDateTime(AlmDateTime* value);
// A string of almutil's resource module, at most 511 characters; a missing one
// leaves error 41 with its id pending and gives nothing.
std::optional<std::string> loadResourceText(int id);
// Formats (printf rules, our own templates only) into at most 1023 characters
// and shows the text with the caption "Almanor API"; the formatted length.
int showApiMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The section entry of `section`: under `file` only when given, else under any
// open file of the process's session. Call under the lock.
AlmSectionEntry* findSectionEntry(almback::Handle section, const AlmFileEntry* file = nullptr);
// A store field of a record read directly: 32-bit (0 when missing), text ("").
int32_t readStoreLong(almback::Handle record, int field);
std::string readStoreText(almback::Handle record, int field);
// Categories as a string list in `block` (see AlmAPIFieldUpdate); false when
// the list would not stay below 1024 bytes. Reads at most `length` bytes.
bool normaliseCategories(const char* value, std::size_t length, std::vector<char>& block);
// Makes sure `text` is a record of the meta-section `name` ("__CATEGORIES",
// "__COSTCODE", "__COSTCOST"); false on failure.
bool ensureListed(almback::Handle file, const char* name, const char* text);
// 1 when the back end marks the section as held at a lower level.
int sectionIsMarked(almback::Handle section);

// Where debug lines go.
void debugLog(const std::string& line);

// The session list and the three string copies a session holds, for the
// ways of making a session other than AlmAPIInit. Call under the lock.
bool loadSessionStrings();
void freeSessionStrings();
void addSession(std::unique_ptr<AlmSession> session);
std::unique_ptr<AlmSession> takeSession(const AlmSession* session);

namespace testing {
// Makes the next session allocation fail.
void failSessionAllocation(bool fail);
}  // namespace testing

}  // namespace almapi
