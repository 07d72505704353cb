#include "almanor/almapi32/AlmSchedApi.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almutil/AlmUtil.h"

// Group scheduling: whether a record is scheduled, its scheduling block and
// its attendees, one text or one by one.
namespace almapi {

std::string commaList(const char* list, std::size_t bytes, std::size_t limit) {
    std::string out;
    if (list == nullptr || limit == 0) {
        return out;
    }
    const std::size_t most = limit - 1;
    for (std::size_t i = 0; i < bytes && out.size() < most; ++i) {
        if (list[i] != '\0') {
            out.push_back(list[i]);
            continue;
        }
        if (i + 1 >= bytes || list[i + 1] == '\0') {
            break;  // the empty name ends the list
        }
        out.append(", ", std::min<std::size_t>(2, most - out.size()));
    }
    return out;
}

namespace {

constexpr int kMark = 5;
constexpr int kRequired = 22;
constexpr int kOptional = 23;
constexpr std::size_t kListLimit = 3000;
constexpr std::size_t kText = 1024;

// The file entry of the record's file and its level (0 when not open here).
// Call under the lock.
AlmFileEntry* fileEntryOf(almback::Handle record, int* level) {
    const almback::Handle section = almback::AlmRecords::section(record);
    AlmFileEntry* entry = section != almback::kNoHandle
                              ? findFileEntry(almback::AlmSections::file(section))
                              : nullptr;
    *level = entry != nullptr ? entry->level : 0;
    return entry;
}

void requireLevel(almback::Handle record) {
    int level = 0;
    {
        std::lock_guard lock(libraryLock());
        fileEntryOf(record, &level);
    }
    if (level < 2) {
        almutil::raise(44);
    }
}

bool scheduled(almback::Handle record) {
    const void* mark = almback::AlmFields::read(record, kMark, 0);
    return mark != nullptr && std::strcmp(static_cast<const char*>(mark), "3") == 0;
}

// A list field of the record as a comma list.
std::string listText(almback::Handle record, int field, std::size_t limit) {
    const void* list = almback::AlmFields::read(record, field, 0);
    if (list == nullptr) {
        return {};
    }
    const int size = almback::AlmFields::size(record, field);
    try {
        return commaList(static_cast<const char*>(list), static_cast<std::size_t>(size), limit);
    } catch (const std::bad_alloc&) {
        almutil::raise(3);
    }
}

std::string attendeeList(almback::Handle record) {
    std::string list = listText(record, kRequired, kListLimit);
    const std::string optional = listText(record, kOptional, kListLimit);
    if (!optional.empty()) {
        list += ", " + optional;
    }
    return list;
}

void copyText(char* to, std::size_t size, std::string_view text) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

void copyField(char* to, almback::Handle record, uint32_t field) {
    const void* value = FieldValueGet(record, field);
    const char* text = value != nullptr ? static_cast<const char*>(value) : "";
    copyText(to, kText, std::string_view(text, ::strnlen(text, kText - 1)));
}

int32_t longField(almback::Handle record, uint32_t field) {
    const void* value = FieldValueGet(record, field);
    int32_t n = 0;
    if (value != nullptr) {
        std::memcpy(&n, value, sizeof n);
    }
    return n;
}

void clear(AlmAttendeeInfo* info) {
    info->name[0] = '\0';
    info->kind = 5;
    info->type = 0;
}

// Takes the name at the cursor and moves past it and its ", ".
void takeName(AlmFileEntry& entry, almback::Handle record, AlmAttendeeInfo* info) {
    const char* text = entry.textBuffer.get();
    const std::size_t length = std::strlen(text);
    const std::size_t start = std::min(entry.textOffset, length);
    const char* comma = std::strchr(text + start, ',');
    const std::size_t end = comma != nullptr ? static_cast<std::size_t>(comma - text) : length;
    entry.textOffset = comma != nullptr ? std::min(end + 2, length) : end;
    const std::string name(text + start, end - start);
    int32_t type = 0;
    int32_t kind = 0;
    almback::AlmAttendees::classify(name.c_str(), record, &type, &kind, 0);
    copyText(info->name, sizeof info->name, name);
    switch (type) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 64:
        case 128:
        case 256:
        case 512:
        case 1024:
            info->type = static_cast<uint16_t>(type);
            break;
        default:
            info->type = 0;
    }
    info->kind = static_cast<uint8_t>(kind >= 0 && kind <= 4 ? kind : 5);
}

// The attendee walks' common opening: the arguments, the caller's access to
// the record and its being scheduled, then `step` under the export frame.
template <typename Step>
int attendeeStep(HALMRECORD record, AlmAttendeeInfo* info, Step&& step) {
    if (record == nullptr || info == nullptr) {
        return 2;
    }
    clear(info);
    return exportFrame(0, [&] {
        const almback::Handle r = fromApi(record);
        requireLevel(r);
        if (!scheduled(r)) {
            return 1;
        }
        return step(r);
    });
}

}  // namespace
}  // namespace almapi

using namespace almapi;

extern "C" int AlmAPIRecordHasSchedInfo(HALMRECORD record) {
    return exportFrame(0, [&] {
        const almback::Handle r = fromApi(record);
        requireLevel(r);
        return scheduled(r) ? 1 : 0;
    });
}

extern "C" int AlmAPIRecordGetSchedInfo(HALMRECORD record, AlmSchedInfo* info, char* required,
                                        char* optional) {
    if (required != nullptr) {
        required[0] = '\0';
    }
    if (optional != nullptr) {
        optional[0] = '\0';
    }
    return exportFrame(0, [&] {
        const almback::Handle r = fromApi(record);
        requireLevel(r);
        if (!scheduled(r)) {
            return 2;
        }
        if (info == nullptr) {
            return 0;
        }
        info->first = FieldValueGet(r, 6);
        info->second = FieldValueGet(r, 7);
        copyField(info->text8, r, 8);
        info->list2[0] = '\0';
        const void* list = FieldValueGet(r, 2);
        if (list != nullptr && *static_cast<const char*>(list) != '\0') {
            const CFieldMap* map = FieldMapForRecord(r);
            const int size = map != nullptr ? almback::AlmFields::size(r, map->storeField(2)) : 0;
            copyText(
                info->list2, kText,
                commaList(static_cast<const char*>(list), static_cast<std::size_t>(size), kText));
        }
        copyField(info->text11, r, 11);
        copyField(info->text12, r, 12);
        info->value1 = longField(r, 1);
        info->value15 = longField(r, 15);
        if (required != nullptr) {
            copyText(required, kText, listText(r, kRequired, kListLimit));
        }
        if (optional != nullptr) {
            copyText(optional, kText, listText(r, kOptional, kListLimit));
        }
        return 1;
    });
}

extern "C" int AlmAPIRecordGetAttendeeList(HALMRECORD record, char* buffer, int32_t size) {
    return exportFrame(-1, [&] {
        const almback::Handle r = fromApi(record);
        requireLevel(r);
        if (!scheduled(r)) {
            return 0;
        }
        const std::string list = attendeeList(r);
        if (buffer != nullptr && size > 0) {
            copyText(buffer, static_cast<std::size_t>(size), list);
        }
        return static_cast<int>(list.size()) + 1;
    });
}

extern "C" int AlmAPIRecordAttendeeGetFirst(HALMRECORD record, AlmAttendeeInfo* info) {
    return attendeeStep(record, info, [&](almback::Handle r) {
        const std::string list = attendeeList(r);
        std::lock_guard lock(libraryLock());
        int level = 0;
        AlmFileEntry* entry = fileEntryOf(r, &level);
        if (entry == nullptr) {
            return 0;
        }
        entry->textBuffer.reset();
        entry->textOffset = 0;
        if (list.empty()) {
            return 0;
        }
        try {
            entry->textBuffer = std::make_unique<char[]>(list.size() + 1);
        } catch (const std::bad_alloc&) {
            almutil::raise(3, {static_cast<long long>(list.size() + 1)});
        }
        std::memcpy(entry->textBuffer.get(), list.c_str(), list.size() + 1);
        takeName(*entry, r, info);
        return 1;
    });
}

extern "C" int AlmAPIRecordAttendeeGetNext(HALMRECORD record, AlmAttendeeInfo* info) {
    return attendeeStep(record, info, [&](almback::Handle r) {
        std::lock_guard lock(libraryLock());
        int level = 0;
        AlmFileEntry* entry = fileEntryOf(r, &level);
        if (entry == nullptr || !entry->textBuffer) {
            return 1;
        }
        if (entry->textOffset >= std::strlen(entry->textBuffer.get())) {
            entry->textBuffer.reset();
            entry->textOffset = 0;
            return 1;
        }
        takeName(*entry, r, info);
        return 1;
    });
}
