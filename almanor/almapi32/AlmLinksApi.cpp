/*
 * Provides the exported calls that walk, test, add and break links between records. Each export
 * runs its body through exportFrame, and the Ex variants first map the caller's kind argument to a
 * back-end kind. The shared helpers check the session's level on the record's file before they
 * touch links. The walking calls then run inside a step on that file, fill an AlmLinkDescription
 * from the linked record and put the source section's position back. A next call carries on from
 * the source record's own walk state, so a first call has to come before it.
 */
#include <cstring>
#include <string>

#include "almanor/almapi32/AlmGuards.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almutil/AlmUtil.h"

using almback::Handle;
using almback::kNoHandle;

namespace almapi {
namespace {

constexpr int kOrdinaryLink = 1;
constexpr int kSecondLink = 0x200001;
constexpr int kAnyLink = -1;
// Levels are compared as a minimum: a session holding 3 may also walk, while one holding 2 may
// walk but gets error 44 on insert or break.
constexpr int kLevelWalk = 2;
constexpr int kLevelChange = 3;

// The back end's kind of an Ex export's kind argument; error 44 for any other.
int linkKind(int32_t kind) {
    if (kind == 0) {
        return kOrdinaryLink;
    }
    if (kind == 1) {
        return kSecondLink;
    }
    almutil::raise(44);
}

// The level the session holds on the record's file must reach `level`.
void checkLevel(Handle record, int level) {
    const Handle file = almback::AlmSections::file(almback::AlmRecords::section(record));
    // Stays 0 when the session has no entry for the file, which is below both required levels and
    // so ends in error 44.
    int held = 0;
    {
        // The level is copied out under the lock, and the lock is released before any error is
        // raised.
        std::lock_guard lock(libraryLock());
        if (const AlmFileEntry* entry = findFileEntry(file)) {
            held = entry->level;
        }
    }
    if (file == kNoHandle || held < level) {
        almutil::raise(44);
    }
}

// Truncates to fit and always terminates: with size 128 and a 200-byte text, 127 bytes are copied
// and out[127] is the terminator. `size` must be at least 1, because size - 1 would wrap around at
// 0.
void copyText(char* out, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Returns an owned copy, so a caller can fetch several fields in a row without relying on earlier
// pointers. A null value becomes an empty string.
std::string apiText(Handle record, uint32_t field) {
    const auto* value = static_cast<const char*>(FieldValueGet(record, field));
    return value != nullptr ? value : "";
}

// The kind code and text of a linked record, by its section type.
void describe(Handle record, uint32_t type, AlmLinkDescription& link) {
    int32_t code = 0;
    // A field of -1 means the type has a kind code but no text, so link.text is left as the caller
    // set it.
    int field = -1;
    switch (type) {
        case 1024: {
            link.kind = 1;
            const std::string first = apiText(record, 9);
            const std::string middle = apiText(record, 7);
            const std::string last = apiText(record, 8);
            // All three parts empty leaves the text untouched instead of storing two bare spaces.
            // An empty middle part alone still keeps both separators, so "Ann" and "Lee" are
            // joined with two spaces.
            if (!first.empty() || !middle.empty() || !last.empty()) {
                copyText(link.text, sizeof link.text, first + " " + middle + " " + last);
            }
            return;
        }
        case 1536:
            code = 2, field = 8;
            break;
        case 256:
            code = 3, field = 8;
            break;
        case 1792:
            code = 4, field = 8;
            break;
        case 1280:
        case 1296:
            code = 5, field = 6;
            break;
        case 512:
            code = 6, field = 8;
            break;
        case 768:
            code = 7, field = 8;
            break;
        case 0xFEFFFFEDu:
            code = 8, field = 3;
            break;
        case 0xFEFFFFEEu:
            code = 9;
            break;
        case 0xFFFFFFF9u:
            code = 10, field = 6;
            break;
        // An unlisted section type is reported as kind 0 without text.
        default:
            break;
    }
    link.kind = code;
    if (field >= 0) {
        copyText(link.text, sizeof link.text, apiText(record, static_cast<uint32_t>(field)));
    }
}

// Walking opens records of the source section; this puts its position back
// on the source record, in the order the caller last opened it in.
void restorePosition(Handle source) {
    const Handle section = almback::AlmRecords::section(source);
    const void* id = almback::AlmFields::read(source, 0, 0);
    if (section == kNoHandle || id == nullptr) {
        return;
    }
    // The id is copied to a local buffer because the loop below opens and reads other records
    // before each comparison.
    uint8_t wanted[4];
    std::memcpy(wanted, id, sizeof wanted);
    int32_t order = 0;
    {
        std::lock_guard lock(libraryLock());
        const AlmSectionEntry* entry = findSectionEntry(section);
        if (entry == nullptr) {
            return;
        }
        // Copied out so that the lock is not held while records are opened below. A value of 0
        // selects the plain open, any other the open by that field.
        order = entry->orderField;
    }
    auto open = [&](int32_t position) {
        return fromApi(order == 0 ? AlmAPIRecordOpen(toApi(section), position)
                                  : AlmAPIRecordOpenByField(
                                        toApi(section), static_cast<uint32_t>(order), position));
    };
    // The scan is linear from the first record and stops on the one whose four id bytes match,
    // since opening it is what sets the position. Its cost therefore grows with the source's place
    // in the section.
    RecordGuard record(open(almback::kFirst));
    while (record.valid()) {
        const void* other = almback::AlmFields::read(record.get(), 0, 0);
        if (other != nullptr && std::memcmp(other, wanted, sizeof wanted) == 0) {
            return;
        }
        record.reset(open(almback::kNext));
    }
}

// Describes the record at the other end of `entry` and restores the source's
// position; 1 when described.
int describeEntry(Handle source, Handle entry, AlmLinkDescription& link) {
    if (!opened(entry)) {
        return 0;
    }
    // Takes over the entry, so every return below releases it. `other` is declared later and is
    // thus released first.
    WalkGuard walk(entry);
    RecordGuard other(almback::AlmLinks::other(entry));
    if (!opened(other.get())) {
        return 0;
    }
    const Handle section = almback::AlmRecords::section(other.get());
    describe(other.get(), almback::AlmSections::type(section), link);
    char name[128] = {};
    almback::AlmSections::name(section, name, sizeof name);
    copyText(link.sectionName, sizeof link.sectionName, name);
    const void* id = almback::AlmFields::read(other.get(), 0, 0);
    if (id == nullptr) {
        return 0;
    }
    std::memcpy(link.uniqueId, id, sizeof link.uniqueId);
    // Comes last because it opens records itself; by now everything needed from the linked record
    // has been copied into `link`.
    restorePosition(source);
    return 1;
}

// Runs `walk` inside a guarded step on the record's file.
template <typename Walk>
int stepped(Handle record, Walk&& walk) {
    // When the step can't begin, `walk` is not run and the result is 0. The guard is built only
    // after a successful begin, and it lasts until the walk's result has been computed.
    const Handle file = almback::AlmSections::file(almback::AlmRecords::section(record));
    if (almback::AlmFiles::beginStep(file) == 0) {
        return 0;
    }
    StepGuard step(file);
    return walk();
}

int linkFirst(HALMRECORD record, AlmLinkDescription* link, int kind) {
    const Handle r = fromApi(record);
    if (link != nullptr) {
        *link = AlmLinkDescription{};
    }
    // Checked after the description is reset but before the null test, so a failed check leaves no
    // stale data in `link`, and a null `link` still raises error 44 when the level is too low.
    checkLevel(r, kLevelWalk);
    if (link == nullptr) {
        return 0;
    }
    return stepped(r, [&] { return describeEntry(r, almback::AlmLinks::first(r, kind), *link); });
}

// Takes no kind: nextOf gets only the source record, so the walk goes on from what linkFirst
// started on that same handle.
int linkNext(HALMRECORD record, AlmLinkDescription* link) {
    const Handle r = fromApi(record);
    if (link != nullptr) {
        *link = AlmLinkDescription{};
    }
    checkLevel(r, kLevelWalk);
    if (link == nullptr) {
        return 0;
    }
    return stepped(r, [&] { return describeEntry(r, almback::AlmLinks::nextOf(r), *link); });
}

int linkInsert(HALMRECORD a, HALMRECORD b, int kind) {
    checkLevel(fromApi(a), kLevelChange);
    return almback::AlmLinks::add(fromApi(a), fromApi(b), kind, kind) != 0 ? 1 : 0;
}

// Only asks whether a first entry opens; the guard releases it, and no description is filled or
// position restored.
int linkExists(HALMRECORD record, int kind) {
    const Handle r = fromApi(record);
    checkLevel(r, kLevelWalk);
    WalkGuard walk(almback::AlmLinks::first(r, kind));
    return opened(walk.get()) ? 1 : 0;
}

// Removes the link in both directions, a to b and then b to a. The result is 1 only if both
// removals succeed, and the second is not tried when the first returns 0.
int linkBreak(HALMRECORD a, HALMRECORD b, int kind) {
    checkLevel(fromApi(a), kLevelChange);
    if (almback::AlmLinks::remove(fromApi(a), fromApi(b), kind) == 0) {
        return 0;
    }
    return almback::AlmLinks::remove(fromApi(b), fromApi(a), kind) != 0 ? 1 : 0;
}

}  // namespace
}  // namespace almapi

using namespace almapi;

extern "C" int AlmAPIRecordLinkGetFirst(HALMRECORD record, AlmLinkDescription* link) {
    return exportFrame(0, [&] { return linkFirst(record, link, kOrdinaryLink); });
}

extern "C" int AlmAPIRecordLinkGetNext(HALMRECORD record, AlmLinkDescription* link) {
    return exportFrame(0, [&] { return linkNext(record, link); });
}

extern "C" int AlmAPIRecordLinkGetFirstEx(HALMRECORD record, AlmLinkDescription* link,
                                          int32_t kind) {
    return exportFrame(0, [&] {
        const int chosen = linkKind(kind);
        return linkFirst(record, link, chosen);
    });
}

extern "C" int AlmAPIRecordLinkGetNextEx(HALMRECORD record, AlmLinkDescription* link,
                                         int32_t kind) {
    return exportFrame(0, [&] {
        // Called only for its check: a kind of 5 raises error 44, while 0 and 1 both lead to the
        // same linkNext call.
        linkKind(kind);
        return linkNext(record, link);
    });
}

extern "C" int AlmAPIRecordLinkInsert(HALMRECORD a, HALMRECORD b) {
    return exportFrame(0, [&] { return linkInsert(a, b, kOrdinaryLink); });
}

extern "C" int AlmAPIRecordLinkInsertEx(HALMRECORD a, HALMRECORD b, int32_t kind) {
    return exportFrame(0, [&] { return linkInsert(a, b, linkKind(kind)); });
}

extern "C" int AlmAPIRecordLinkExists(HALMRECORD record) {
    return exportFrame(0, [&] { return linkExists(record, kOrdinaryLink); });
}

extern "C" int AlmAPIRecordLinkExistsEx(HALMRECORD record, int32_t kind) {
    return exportFrame(0, [&] { return linkExists(record, linkKind(kind)); });
}

extern "C" int AlmAPIRecordLinkBreak(HALMRECORD a, HALMRECORD b) {
    return exportFrame(0, [&] { return linkBreak(a, b, kOrdinaryLink); });
}

extern "C" int AlmAPIRecordLinkBreakEx(HALMRECORD a, HALMRECORD b, int32_t kind) {
    return exportFrame(0, [&] { return linkBreak(a, b, linkKind(kind)); });
}

// Accepts links of either kind and makes no level check. The frame is given -1 here instead of 0,
// which keeps that value distinct from the body's own answers, 1 for linked and 0 for not linked.
extern "C" int AlmAPIRecordLinked(HALMRECORD record) {
    return exportFrame(-1, [&] {
        WalkGuard walk(almback::AlmLinks::first(fromApi(record), kAnyLink));
        if (opened(walk.get())) {
            return 1;
        }
        // Finding no link is a normal answer here, so the error state is cleared before returning
        // 0.
        almutil::clearError();
        return 0;
    });
}
