#include <cctype>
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

constexpr uint32_t kReminderSection = 0xFEFFFFF5u;
constexpr uint32_t kCatalogueSection = 0xFEFFFFFFu;
constexpr int kAlarmLink = 32;

// Where AlmAPISectionAlphaSearch goes on in a record: one value per process.
uint32_t gSearchField = 2;

int heldLevel(Handle section) {
    const Handle file = almback::AlmSections::file(section);
    std::lock_guard lock(libraryLock());
    const AlmFileEntry* entry = findFileEntry(file);
    return entry != nullptr ? entry->level : 0;
}

bool isPrivate(Handle record) {
    return readStoreLong(record, 1) == 1;
}

bool hasTabs(uint32_t type) {
    return type == kAddress || type == kWebAddress;
}

// The cutout mark: store field 7 of address-type records; `throughMap` reads an
// Address record's as API field 6.
bool isCutout(Handle section, Handle record, bool throughMap) {
    const uint32_t type = almback::AlmSections::type(section);
    if (!hasTabs(type)) {
        return false;
    }
    const void* value = throughMap && type == 1024 ? FieldValueGet(record, 6)
                                                   : almback::AlmFields::read(record, 7, 0);
    int16_t mark = 0;
    if (value != nullptr) {
        std::memcpy(&mark, value, sizeof mark);
    }
    return value != nullptr && mark == -1;
}

void noteOrder(Handle section, int32_t field) {
    std::lock_guard lock(libraryLock());
    if (AlmSectionEntry* entry = findSectionEntry(section)) {
        entry->orderField = field;
    }
}

Handle refuse(Handle record) {
    almback::AlmRecords::release(record);
    almutil::ScopedErrorSetting setting(44, 2);
    almutil::raise(44, {2LL, 5LL});
}

// Opens at `position` in `index`, then moves past hidden records for the
// relative positions; absolute positions are checked by the caller.
Handle openVisible(Handle section, int index, int32_t position, bool throughMap) {
    Handle record = almback::AlmRecords::byPosition(section, index, position);
    if (!opened(record)) {
        return kNoHandle;
    }
    int step = 0;
    if (position == almback::kFirst || position == almback::kNext) {
        step = almback::kNext;
    } else if (position == almback::kPrevious || position == almback::kLast) {
        step = almback::kPrevious;
    }
    if (step == 0) {
        return record;
    }
    const int level = heldLevel(section);
    while (opened(record) &&
           ((level < 5 && isPrivate(record)) || isCutout(section, record, throughMap))) {
        almback::AlmRecords::release(record);
        record = almback::AlmRecords::byPosition(section, index, step);
    }
    return opened(record) ? record : kNoHandle;
}

// Folds one code point to lower case where that keeps its UTF-8 length:
// ASCII, Latin-1 letters, Greek and Cyrillic capitals.
std::string foldCase(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            out[i] = static_cast<char>(std::tolower(c));
            continue;
        }
        if ((c & 0xE0) != 0xC0 || i + 1 >= out.size()) {
            continue;
        }
        const auto d = static_cast<unsigned char>(out[i + 1]);
        unsigned cp = ((c & 0x1Fu) << 6) | (d & 0x3Fu);
        if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3A9) ||
            (cp >= 0x410 && cp <= 0x42F)) {
            cp += 0x20;
        } else if (cp >= 0x400 && cp <= 0x40F) {
            cp += 0x50;
        }
        out[i] = static_cast<char>(0xC0 | (cp >> 6));
        out[i + 1] = static_cast<char>(0x80 | (cp & 0x3F));
        ++i;
    }
    return out;
}

bool wordBoundary(char c) {
    return std::ispunct(static_cast<unsigned char>(c)) != 0 || c == ' ' || c == '\t' || c == '\n';
}

bool textMatches(const char* value, const char* pattern, uint32_t flags) {
    const bool fold = (flags & ALMAPI_SEARCH_CASE) == 0;
    const std::string text = fold ? foldCase(value) : std::string(value);
    const std::string key = fold ? foldCase(pattern) : std::string(pattern);
    const std::size_t at = text.find(key);
    if (at == std::string::npos) {
        return false;
    }
    if ((flags & ALMAPI_SEARCH_WHOLE_WORDS) == 0) {
        return true;
    }
    const std::size_t end = at + key.size();
    return (at == 0 || wordBoundary(text[at - 1])) &&
           (end == text.size() || wordBoundary(text[end]));
}

bool fieldMatches(Handle section, Handle record, uint32_t field, const char* pattern,
                  uint32_t flags) {
    if (AlmAPIFieldGetFieldType(toApi(section), field) != 6) {
        return false;
    }
    const void* value = FieldValueGet(record, field);
    return value != nullptr && textMatches(static_cast<const char*>(value), pattern, flags);
}

// Deletes the record at the other end of `record`'s alarm link; false when that failed.
bool deleteReminder(Handle record) {
    WalkGuard walk(almback::AlmLinks::first(record, kAlarmLink));
    if (walk.get() == kNoHandle) {
        return true;
    }
    RecordGuard reminder(almback::AlmLinks::other(walk.get()));
    if (!reminder.valid()) {
        return true;
    }
    if (almback::AlmRecords::beginEdit(reminder.get()) == 2) {
        almutil::raise(8);
    }
    EditGuard edit(reminder.get());
    return almback::AlmRecords::remove(reminder.get()) != 0;
}

// A reminder takes its mark off its host before it goes.
bool clearHostMark(Handle reminder) {
    WalkGuard walk(almback::AlmLinks::first(reminder, kAlarmLink));
    if (walk.get() == kNoHandle) {
        return true;
    }
    RecordGuard host(almback::AlmLinks::other(walk.get()));
    if (!host.valid()) {
        return true;
    }
    if (almback::AlmRecords::beginEdit(host.get()) != 1) {
        return true;
    }
    EditGuard edit(host.get());
    const uint8_t zero = 0;
    if (FieldValueSet(host.get(), 3, &zero, 1) == 0 || almback::AlmRecords::save(host.get()) == 0) {
        return false;
    }
    edit.done();
    return true;
}

const char* optionSectionOf(uint32_t type) {
    switch (type) {
        case 256:
            return "CalendarOptions";
        case 512:
            return "PlannerOptions";
        case 768:
            return "TodoOptions";
        case 1024:
            return "Address Options";
        case 1296:
            return "NotepadOptions";
        case 1536:
            return "AnniversaryOptions";
        case 1792:
            return "PhoneLogOptions";
        default:
            return nullptr;
    }
}

// A catalogue record takes its section's option record with it.
bool deleteOptionRecord(Handle section, Handle record) {
    const char* name = optionSectionOf(static_cast<uint32_t>(readStoreLong(record, 5)));
    const void* id = almback::AlmFields::read(record, 0, 0);
    if (name == nullptr || id == nullptr) {
        return true;
    }
    uint8_t key[8];
    std::memcpy(key, id, sizeof key);
    SectionGuard options(almback::AlmSections::open(almback::AlmSections::file(section), name));
    if (!options.valid()) {
        almutil::clearError();
        return true;
    }
    int count = 0;
    RecordGuard option(almback::AlmRecords::search(options.get(), 3, key, 8, &count));
    if (!option.valid()) {
        return true;
    }
    return AlmAPIRecordDelete(toApi(option.get())) != 0;
}

int deleteRecord(Handle record) {
    const Handle section = almback::AlmRecords::section(record);
    if (section == kNoHandle) {
        return 0;
    }
    if (checkSectionAccess(section, 3, true) != 1) {
        return 0;
    }
    if (almback::AlmRecords::beginEdit(record) == 2) {
        almutil::raise(8);
    }
    EditGuard edit(record);
    switch (almback::AlmSections::type(section)) {
        case 256:
        case 512:
        case 768:
        case 1536:
        case 1792:
            if (!deleteReminder(record)) {
                return 0;
            }
            break;
        case kReminderSection:
            if (!clearHostMark(record)) {
                return 0;
            }
            break;
        case kCatalogueSection:
            if (!deleteOptionRecord(section, record)) {
                return 0;
            }
            break;
        default:
            break;
    }
    return almback::AlmRecords::remove(record) != 0 ? 1 : 0;
}

}  // namespace

}  // namespace almapi

using namespace almapi;

extern "C" HALMRECORD AlmAPIRecordOpen(HALMSECTION section, int32_t position) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle s = fromApi(section);
        if (checkSectionAccess(s, 2, true) != 1) {
            return nullptr;
        }
        const Handle record = openVisible(s, 0, position, false);
        noteOrder(s, 0);
        if (record == kNoHandle) {
            return nullptr;
        }
        if (position >= 1 && isCutout(s, record, false)) {
            refuse(record);
        }
        return toApi(record);
    });
}

extern "C" HALMRECORD AlmAPIRecordOpenByField(HALMSECTION section, uint32_t field,
                                              int32_t position) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle s = fromApi(section);
        int32_t key = -1;
        int32_t sub = -1;
        KeyFieldIndex(FieldMapForSection(s), field, &key, &sub);
        if (key < 0 || sub > 0) {
            return nullptr;
        }
        if (checkSectionAccess(s, 2, true) != 1) {
            return nullptr;
        }
        const Handle record = openVisible(s, key, position, true);
        noteOrder(s, static_cast<int32_t>(field));
        if (record == kNoHandle) {
            return nullptr;
        }
        if (position >= 1 &&
            ((heldLevel(s) < 5 && isPrivate(record)) || isCutout(s, record, true))) {
            refuse(record);
        }
        return toApi(record);
    });
}

extern "C" HALMRECORD AlmAPIRecordOpenByUniqID(HALMSECTION section, const void* id) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle s = fromApi(section);
        if (id == nullptr || checkSectionAccess(s, 2, true) != 1) {
            return nullptr;
        }
        const Handle record = almback::AlmRecords::find(s, 0, id, 8);
        if (!opened(record)) {
            return nullptr;
        }
        if (heldLevel(s) < 5 && isPrivate(record)) {
            refuse(record);
        }
        return toApi(record);
    });
}

extern "C" int AlmAPIRecordPosition(HALMRECORD record) {
    return exportFrame(0, [&] { return almback::AlmRecords::position(fromApi(record)); });
}

extern "C" int AlmAPIRecordClose(HALMRECORD record) {
    return exportFrame(0,
                       [&] { return almback::AlmRecords::release(fromApi(record)) != 0 ? 1 : 0; });
}

extern "C" int AlmAPIRecordDelete(HALMRECORD record) {
    return exportFrame(0, [&] { return deleteRecord(fromApi(record)); });
}

extern "C" int AlmAPISectionAlphaSearch(HALMSECTION section, const char* pattern, uint32_t flags,
                                        AlmSearchCallback callback, intptr_t user) {
    return exportFrame(0, [&] {
        const Handle s = fromApi(section);
        if (checkSectionAccess(s, 2, true) != 1) {
            return 2;
        }
        if (pattern == nullptr) {
            return 0;
        }
        int result = 0;
        const uint32_t count = AlmAPIFieldGetFieldCount(section);
        const int level = heldLevel(s);
        RecordGuard record(fromApi(AlmAPIRecordOpen(
            section, (flags & ALMAPI_SEARCH_FROM_FIRST) != 0 ? almback::kFirst : almback::kNext)));
        if (!record.valid()) {
            almutil::clearError();
            return 0;
        }
        while (record.valid()) {
            if (level < 5 && isPrivate(record.get())) {
                gSearchField = 0;
            } else {
                for (; gSearchField < count; ++gSearchField) {
                    if (!fieldMatches(s, record.get(), gSearchField, pattern, flags)) {
                        continue;
                    }
                    result = 1;
                    if (callback != nullptr && callback(almback::AlmRecords::number(record.get()),
                                                        gSearchField, user) == 0) {
                        return result;
                    }
                }
            }
            gSearchField = 2;
            record.reset(fromApi(AlmAPIRecordOpen(section, almback::kNext)));
        }
        return result;
    });
}

extern "C" int AlmAPISectionAlphaSearchAlt(HALMSECTION section, const char* pattern, uint32_t flags,
                                           int32_t* recordPosition, uint32_t* fieldPosition) {
    return exportFrame(0, [&] {
        const Handle s = fromApi(section);
        if (checkSectionAccess(s, 2, true) != 1) {
            return 2;
        }
        if (pattern == nullptr || recordPosition == nullptr || fieldPosition == nullptr) {
            return 0;
        }
        const uint32_t count = AlmAPIFieldGetFieldCount(section);
        const int level = heldLevel(s);
        RecordGuard record;
        if ((flags & ALMAPI_SEARCH_FROM_FIRST) != 0 && *recordPosition == 0 &&
            *fieldPosition == 0) {
            record.reset(fromApi(AlmAPIRecordOpen(section, almback::kFirst)));
        } else if (*fieldPosition < count) {
            record.reset(fromApi(AlmAPIRecordOpen(section, almback::kCurrent)));
        } else {
            record.reset(fromApi(AlmAPIRecordOpen(section, almback::kNext)));
            *fieldPosition = 0;
        }
        if (*fieldPosition < 2) {
            *fieldPosition = 2;
        }
        if (!record.valid()) {
            return 0;
        }
        *recordPosition = almback::AlmRecords::position(record.get()) - 1;
        while (record.valid()) {
            if (level >= 5 || !isPrivate(record.get())) {
                for (; *fieldPosition < count; ++*fieldPosition) {
                    if (fieldMatches(s, record.get(), *fieldPosition, pattern, flags)) {
                        return 1;
                    }
                }
            }
            *fieldPosition = 2;
            record.reset(fromApi(AlmAPIRecordOpen(section, almback::kNext)));
            ++*recordPosition;
        }
        return 0;
    });
}
