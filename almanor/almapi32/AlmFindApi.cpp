#include <cstring>
#include <string>

#include "almanor/almapi32/AlmAddressIndex.h"
#include "almanor/almapi32/AlmGuards.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almutil/AlmUtil.h"

using almback::AlmRecords;
using almback::Handle;
using almback::kNoHandle;

namespace almapi {
namespace {

constexpr int kTextType = 6;
constexpr int kMemoType = 16;
constexpr int kIndexTextSize = 1024;

bool hasTabs(uint32_t type) {
    return type == kAddress || type == kWebAddress;
}

// What a find works on: the section, its type, the API field and its key.
struct FindPlan {
    Handle section = kNoHandle;
    uint32_t type = 0;
    uint32_t field = 0;
    int key = 0;
    bool cutout = false;  // a search of the address-type sections' cutout indexes
};

// The key of an address-type section's API field, 0 for none of the table's.
int tabbedKey(uint32_t type, uint32_t field) {
    struct Row {
        uint32_t type;
        uint32_t fields[2];
        int key;
    };
    static constexpr Row kRows[] = {
        {kAddress, {2, 42}, 70},    {kAddress, {8, 39}, 67},     {kAddress, {11, 40}, 68},
        {kWebAddress, {2, 41}, 42}, {kWebAddress, {12, 42}, 43}, {kWebAddress, {14, 43}, 44},
    };
    for (const Row& row : kRows) {
        if (row.type == type && (row.fields[0] == field || row.fields[1] == field)) {
            return row.key;
        }
    }
    return 0;
}

// Maps and checks the field: error 9 for a field out of range, a missing
// pattern or an unindexed key; error 44 below level 2.
FindPlan plan(HALMSECTION section, uint32_t field, bool needPattern, const void* pattern) {
    FindPlan p;
    p.section = fromApi(section);
    p.field = field;
    if (field >= AlmAPIFieldGetFieldCount(section) || (needPattern && pattern == nullptr)) {
        almutil::raise(9);
    }
    p.type = almback::AlmSections::type(p.section);
    p.key = hasTabs(p.type) ? tabbedKey(p.type, field) : 0;
    if (p.key == 0) {
        int32_t key = -1;
        int32_t sub = -1;
        KeyFieldIndex(FieldMapForSection(p.section), field, &key, &sub);
        if (key < 0 || sub > 0) {
            almutil::raise(9);
        }
        p.key = key;
    }
    if (almback::AlmSections::fieldIndexed(p.section, p.key) == 0) {
        almutil::raise(9);
    }
    checkSectionAccess(p.section, 2, true);
    p.cutout = hasTabs(p.type) && p.key != 0 && p.key != 2;
    return p;
}

int heldLevel(Handle section) {
    const Handle file = almback::AlmSections::file(section);
    std::lock_guard lock(libraryLock());
    const AlmFileEntry* entry = findFileEntry(file);
    return entry != nullptr ? entry->level : 0;
}

bool isCutoutRecord(const FindPlan& p, Handle record) {
    if (!hasTabs(p.type)) {
        return false;
    }
    const void* value = almback::AlmFields::read(record, 7, 0);
    int16_t mark = 0;
    if (value != nullptr) {
        std::memcpy(&mark, value, sizeof mark);
    }
    return value != nullptr && mark == -1;
}

bool isBlank(const char* text) {
    if (text == nullptr) {
        return true;
    }
    while (*text == ' ') {
        ++text;
    }
    return *text == '\0';
}

std::string apiText(Handle record, uint32_t field) {
    const auto* value = static_cast<const char*>(FieldValueGet(record, field));
    return value != nullptr ? value : "";
}

// The fields whose blank records a search passes over.
bool skipsBlanks(const FindPlan& p) {
    const uint32_t f = p.field;
    if (p.type == kAddress) {
        return f == 2 || f == 8 || f == 11;
    }
    return p.type == kWebAddress && (f == 2 || f == 12 || f == 14);
}

bool blankValue(const FindPlan& p, Handle record) {
    return skipsBlanks(p) && isBlank(static_cast<const char*>(FieldValueGet(record, p.field)));
}

// The first of a chain of fields that is neither missing nor blank ("" when none).
template <typename Read>
std::string firstFilled(std::initializer_list<int> chain, Read&& read) {
    for (int field : chain) {
        std::string text = read(field);
        if (!isBlank(text.c_str())) {
            return text;
        }
    }
    return {};
}

// The text a cutout search compares with the pattern.
std::string keyText(const FindPlan& p, Handle record, int count) {
    auto api = [&](int f) { return apiText(record, static_cast<uint32_t>(f)); };
    auto store = [&](int f) { return readStoreText(record, f); };
    switch (p.key) {
        case 67:
            return firstFilled({8, 7, 11}, api);
        case 68:
            return firstFilled({11, 8, 7}, api);
        case 69: {
            int sortField = 0;
            {
                std::lock_guard lock(libraryLock());
                if (const AlmSectionEntry* entry = findSectionEntry(p.section)) {
                    sortField = entry->cutoutKeyField;
                }
            }
            std::string text = sortField > 0 ? store(sortField) : std::string();
            if (!text.empty() && text.front() == ' ') {
                text.erase(0, 1);
            }
            return text;
        }
        case 70:
        case 42: {
            char text[kIndexTextSize] = {};
            if (AlmRecords::indexText(p.section, p.key, count, text, sizeof text) == 0 ||
                text[0] == '\0') {
                return {};
            }
            return text + 1;
        }
        case 43:
            return firstFilled({12, 14, 11}, store);
        case 44:
            return firstFilled({14, 12, 11}, store);
        default:
            return {};
    }
}

// The cutout search: from the pattern's tab in the key's order, the first
// record whose key text is not before the pattern.
Handle cutoutSearch(const FindPlan& p, const char* pattern, uint32_t flags, bool almanorStyle) {
    char cutouts[AlmSectionEntry::kCutoutCapacity] = {};
    {
        std::lock_guard lock(libraryLock());
        if (const AlmSectionEntry* entry = findSectionEntry(p.section)) {
            std::memcpy(cutouts, entry->cutoutString, sizeof cutouts);
        }
    }
    cutouts[sizeof cutouts - 1] = '\0';
    const Handle file = almback::AlmFileContext::of(p.section);
    char letter[2] = {};
    if (p.type == kAddress) {
        cutoutLetter(file, cutouts, pattern, letter);
    } else {
        searchKeyCutoutLetter(file, cutouts, pattern, letter);
    }
    if (almback::AlmFiles::beginStep(file) == 0) {
        return kNoHandle;
    }
    StepGuard step(file);
    int count = 0;
    RecordGuard record(
        AlmRecords::search(p.section, p.key, letter, -1, static_cast<int>(flags), &count));
    for (; record.valid();
         ++count, record.reset(AlmRecords::byPosition(p.section, p.key, almback::kNext))) {
        if (isCutoutRecord(p, record.get()) || (!almanorStyle && blankValue(p, record.get()))) {
            continue;
        }
        const std::string text = keyText(p, record.get(), count);
        const int c = (flags & ALMAPI_FIND_COLLATE) != 0
                          ? almback::AlmCollate::collate(file, text.c_str(), pattern)
                          : almback::AlmCollate::compare(text, pattern);
        if (c < 0) {
            continue;
        }
        if (c > 0 && (flags & ALMAPI_FIND_EXACT) != 0) {
            return kNoHandle;
        }
        return record.take();
    }
    return kNoHandle;
}

// Whether the key holds texts (a list's entries are texts), which decides
// how much of the pattern the back end reads.
bool isTextKey(const FindPlan& p) {
    const int type = almback::AlmSections::fieldType(p.section, p.key) & 0xFF;
    return almback::AlmSections::fieldIsList(p.section, p.key) != 0 || type == kTextType ||
           type == kMemoType;
}

int patternLength(const void* pattern, bool text) {
    return text ? -1 : (pattern != nullptr ? 1 : 0);
}

// Every other search: by the back end's key search, the prefix search
// (Almanor style, texts) or, for an empty text, the first record.
Handle keySearch(const FindPlan& p, const void* pattern, uint32_t flags, bool almanorStyle) {
    const bool text = isTextKey(p);
    const bool empty = text && static_cast<const char*>(pattern)[0] == '\0';
    if (empty) {
        return AlmRecords::byPosition(p.section, p.key, almback::kFirst);
    }
    const Handle file = almback::AlmFileContext::of(p.section);
    if (almback::AlmFiles::beginStep(file) == 0) {
        return kNoHandle;
    }
    StepGuard step(file);
    if (almanorStyle && text) {
        int count = 0;
        return AlmRecords::search(p.section, p.key, pattern, -1, static_cast<int>(flags), &count);
    }
    return AlmRecords::find(p.section, p.key, pattern, patternLength(pattern, text),
                            static_cast<int>(flags));
}

// Steps on from `record` past what a find does not hand out.
Handle passOver(const FindPlan& p, Handle record, bool hidePrivate, bool blanks) {
    RecordGuard r(record);
    while (r.valid()) {
        const bool cutout = isCutoutRecord(p, r.get());
        const bool hidden = hidePrivate && readStoreLong(r.get(), 1) == 1;
        const bool blank = blanks && blankValue(p, r.get());
        if (!cutout && !hidden && !blank) {
            return r.take();
        }
        r.reset(AlmRecords::byPosition(p.section, p.key, almback::kNext));
    }
    return kNoHandle;
}

HALMRECORD findFirst(HALMSECTION section, uint32_t field, const void* pattern, uint32_t flags,
                     bool almanorStyle) {
    const FindPlan p = plan(section, field, true, pattern);
    Handle found = p.cutout
                       ? cutoutSearch(p, static_cast<const char*>(pattern), flags, almanorStyle)
                       : keySearch(p, pattern, flags, almanorStyle);
    if (!opened(found)) {
        return nullptr;
    }
    if (!p.cutout && p.key == 0) {
        found = passOver(p, found, false, false);
    }
    if (almanorStyle) {
        found = passOver(p, found, heldLevel(p.section) < 5, false);
    }
    return opened(found) ? toApi(found) : nullptr;
}

}  // namespace
}  // namespace almapi

using namespace almapi;

extern "C" HALMRECORD AlmAPIRecordFindFirst(HALMSECTION section, uint32_t field,
                                            const void* pattern, uint32_t flags) {
    return exportFrame<HALMRECORD>(
        nullptr, [&] { return findFirst(section, field, pattern, flags, false); });
}

extern "C" HALMRECORD AlmAPIRecordFindFirstAlmanorStyle(HALMSECTION section, uint32_t field,
                                                        const void* pattern, uint32_t flags) {
    return exportFrame<HALMRECORD>(nullptr,
                                   [&] { return findFirst(section, field, pattern, flags, true); });
}

extern "C" HALMRECORD AlmAPIRecordFindNext(HALMSECTION section, uint32_t field) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const FindPlan p = plan(section, field, false, nullptr);
        const Handle next = AlmRecords::byPosition(p.section, p.key, almback::kNext);
        if (!opened(next)) {
            return nullptr;
        }
        const Handle found = passOver(p, next, false, hasTabs(p.type));
        return opened(found) ? toApi(found) : nullptr;
    });
}

extern "C" HALMRECORD AlmAPIRecordFindNextAlmanorStyle(HALMSECTION section, uint32_t field) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const FindPlan p = plan(section, field, false, nullptr);
        RecordGuard current(AlmRecords::byPosition(p.section, p.key, almback::kCurrent));
        current.release();
        const Handle next = AlmRecords::byPosition(p.section, p.key, almback::kNext);
        if (!opened(next)) {
            return nullptr;
        }
        const Handle found = passOver(p, next, heldLevel(p.section) < 5, false);
        return opened(found) ? toApi(found) : nullptr;
    });
}
