#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmAddressIndex.h"
#include "almanor/almapi32/AlmGuards.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almutil/AlmDate.h"
#include "almanor/almutil/AlmUtil.h"

using almback::Handle;
using almback::kNoHandle;

namespace almapi {
namespace {

constexpr std::size_t kCategoryBlock = 1024;
constexpr int kNoField = -1;

// What an update of one field of a section type must also do.
struct UpdateRule {
    int level = 3;
    bool refused = false;
    int categories = kNoField;  // API fields
    int costCode = kNoField;
    int cost = kNoField;
    bool calendarTime = false;
    bool reindexAddress = false;
    bool reindexWeb = false;
};

UpdateRule ruleFor(uint32_t type, uint32_t field, int32_t storeField, int32_t sortField) {
    UpdateRule rule;
    switch (type) {
        case 256:
            rule.calendarTime = field == 6 || field == 7;
            [[fallthrough]];
        case 512:
        case 768:
        case 1536:
        case 1792:
            rule.categories = 2;
            rule.costCode = 11;
            rule.cost = 12;
            break;
        case 257:
        case 513:
        case 769:
        case 1025:
        case 1281:
        case 1537:
        case 1793:
        case 2305:
            rule.level = 4;
            break;
        case 1024:
            if (storeField == 3) {
                rule.categories = static_cast<int>(field);
            }
            rule.reindexAddress = storeField == 3 || storeField == sortField || storeField == 17 ||
                                  storeField == 19 || storeField == 23 || storeField == 25 ||
                                  storeField == 35;
            break;
        case 1280:
            rule.categories = 2;
            rule.refused = field == 8;
            break;
        case 1296:
            rule.refused = field == 8 || field == 15;
            break;
        case 2304:
            if (storeField == 3) {
                rule.categories = static_cast<int>(field);
            }
            rule.reindexWeb =
                storeField == 3 || storeField == 11 || storeField == 12 || storeField == 14;
            break;
        case 4096:
        case 4097:
        case 4098:
            rule.level = 5;
            break;
        case 0xFEFFFFF5u:
            break;
        default:
            rule.level = 116;  // no file grants it
    }
    return rule;
}

bool isSeparator(unsigned char c) {
    return c == ',' || c < 0x20;
}

}  // namespace

// Categories as a string list: items split at commas, control characters and
// zero bytes (a zero before more text continues the list), leading blanks and
// blanks before a separator dropped, two separators in a row ending the list.
// False when the list would not stay below the block's size.
bool normaliseCategories(const char* value, std::size_t length, std::vector<char>& block) {
    block.clear();
    std::string item;
    auto flush = [&] {
        while (!item.empty() && item.back() == ' ') {
            item.pop_back();
        }
        if (!item.empty()) {
            block.insert(block.end(), item.begin(), item.end());
            block.push_back('\0');
        }
        item.clear();
    };
    bool afterSeparator = false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == 0 && (i + 1 == length || value[i + 1] == '\0')) {
            break;
        }
        if (isSeparator(c)) {
            if (afterSeparator) {
                break;
            }
            flush();
            afterSeparator = true;
            continue;
        }
        afterSeparator = false;
        if (c == ' ' && item.empty()) {
            continue;
        }
        item.push_back(static_cast<char>(c));
    }
    flush();
    block.push_back('\0');
    return block.size() < kCategoryBlock;
}

// Makes sure `text` is a record of the meta-section `name`; false on failure.
bool ensureListed(Handle file, const char* name, const char* text) {
    SectionGuard section(almback::AlmSections::open(file, name));
    if (!section.valid()) {
        return false;
    }
    {
        RecordGuard found(almback::AlmRecords::find(section.get(), 3, text, -1));
        if (found.valid()) {
            return true;
        }
    }
    RecordGuard fresh(almback::AlmRecords::create(section.get()));
    if (!fresh.valid()) {
        return false;
    }
    return almback::AlmFields::write(fresh.get(), 3, text, -1) != 0 &&
           almback::AlmRecords::save(fresh.get()) != 0;
}

namespace {

std::optional<AlmSectionEntry> sectionEntryCopy(Handle section) {
    std::lock_guard lock(libraryLock());
    if (const AlmSectionEntry* entry = findSectionEntry(section)) {
        return *entry;
    }
    return std::nullopt;
}

// The bytes a value given with `length` covers (-1: its text and the zero).
std::size_t valueExtent(const void* value, int32_t length) {
    if (length >= 0) {
        return static_cast<std::size_t>(length);
    }
    return std::strlen(static_cast<const char*>(value)) + 1;
}

int fieldUpdate(Handle record, uint32_t field, int32_t length, void* value, int& result) {
    result = 2;
    if (field == 0) {
        return result;
    }
    const Handle section = almback::AlmRecords::section(record);
    if (section == kNoHandle) {
        return result;
    }
    const uint32_t type = almback::AlmSections::type(section);
    const Handle file = almback::AlmSections::file(section);
    if (file == kNoHandle || checkFileAccess(file, 3, true) != 1) {
        return result;
    }
    const CFieldMap* map = FieldMapForType(type);
    const int32_t storeField =
        map != nullptr ? map->storeField(field) : static_cast<int32_t>(field);
    const std::optional<AlmSectionEntry> entry = sectionEntryCopy(section);
    const int32_t sortField = entry && entry->cutoutKeyField != 0 ? entry->cutoutKeyField : 31;
    const UpdateRule rule = ruleFor(type, field, storeField, sortField);
    if (rule.refused) {
        return result;
    }
    AlmDateTime when{};
    if (rule.calendarTime) {
        if (value == nullptr || (length >= 0 && length < static_cast<int32_t>(sizeof when))) {
            return result;
        }
        std::memcpy(&when, value, sizeof when);
        if (when.bHour > 23) {
            when.bHour = 23;
            when.bMinute = 55;
        }
        when.bSecond = 0;
        if (AlmAPIIsValidDateTime(&when) == 0) {
            return result;
        }
    }
    result = 0;
    if (almback::AlmFiles::beginUpdate(file) == 0) {
        return result;
    }
    UpdateGuard update(file);
    if (checkSectionAccess(section, rule.level, true) != 1) {
        return result;
    }
    if (almback::AlmRecords::beginEdit(record) == 2) {
        almutil::raise(8);
    }
    EditGuard edit(record);
    const void* written = value;
    int32_t writtenLength = length;
    std::vector<char> block;
    if (rule.calendarTime) {
        written = &when;
        writtenLength = sizeof when;
    } else if (static_cast<int>(field) == rule.categories && value != nullptr) {
        const std::size_t extent = valueExtent(value, length);
        try {
            block.reserve(kCategoryBlock);
        } catch (const std::bad_alloc&) {
            almutil::raise(3, {static_cast<long long>(kCategoryBlock)});
        }
        if (!normaliseCategories(static_cast<const char*>(value), extent, block)) {
            return result;
        }
        for (const char* item = block.data(); *item != '\0'; item += std::strlen(item) + 1) {
            if (!ensureListed(file, "__CATEGORIES", item)) {
                return result;
            }
        }
        // The caller's buffer gets the list only where it fits.
        if (block.size() <= extent) {
            std::memcpy(value, block.data(), block.size());
        }
        written = block.data();
        writtenLength = static_cast<int32_t>(block.size());
    } else if ((static_cast<int>(field) == rule.costCode || static_cast<int>(field) == rule.cost) &&
               value != nullptr && static_cast<const char*>(value)[0] != '\0' && length != 0) {
        const std::string text(
            static_cast<const char*>(value),
            ::strnlen(static_cast<const char*>(value), valueExtent(value, length)));
        ensureListed(file, static_cast<int>(field) == rule.costCode ? "__COSTCODE" : "__COSTCOST",
                     text.c_str());
        const uint8_t one = 1;
        FieldValueSet(record, 10, &one, 1);
    }
    if (FieldValueSet(record, field, written, writtenLength) == 0) {
        return result;
    }
    if (rule.reindexAddress && entry) {
        updateAddressIndexFields(*entry, record);
    }
    if (type == 1296 && (field == 7 || field == 16)) {
        const AlmDateTime now = currentLocalTime();
        FieldValueSet(record, 15, &now, sizeof now);
    }
    if (type == 1536 && field == 6) {
        AlmDateTime date{};
        if (value != nullptr) {
            std::memcpy(&date, value, sizeof date);
        }
        const uint8_t dayCode = static_cast<uint8_t>(almutil::dayCode(&date));
        FieldValueSet(record, 17, &dayCode, 1);
    }
    if (rule.reindexWeb && entry) {
        updateWebAddressIndexFields(*entry, record);
    }
    if (almback::AlmRecords::save(record) == 0) {
        return result;
    }
    edit.done();
    result = update.commit() ? 1 : 0;
    return result;
}

}  // namespace

}  // namespace almapi

using namespace almapi;

extern "C" const void* AlmAPIFieldGet(HALMRECORD record, uint32_t field) {
    return FieldValueGet(fromApi(record), field);
}

extern "C" int AlmAPIFieldUpdate(HALMRECORD record, uint32_t field, int32_t length, void* value) {
    int result = 2;
    exportFrame(0, [&] { return fieldUpdate(fromApi(record), field, length, value, result); });
    return result;
}

extern "C" int AlmAPIFieldEnumAlt(HALMSECTION section, uint16_t* field, char* buffer,
                                  int32_t size) {
    return exportFrame(0, [&] {
        if (field == nullptr) {
            return 0;
        }
        const Handle s = fromApi(section);
        const CFieldMap* map = FieldMapForSection(s);
        const int named = map != nullptr ? map->fieldName(s, *field, buffer, size)
                                         : almback::AlmSections::fieldName(s, *field, buffer, size);
        if (named == 0) {
            return 0;
        }
        ++*field;
        return 1;
    });
}

extern "C" int AlmAPIFieldEnum(HALMSECTION section, AlmFieldCallback callback, intptr_t user) {
    int listed = 0;
    uint16_t field = 0;
    char name[128];
    while (true) {
        const uint16_t at = field;
        if (AlmAPIFieldEnumAlt(section, &field, name, sizeof name) == 0) {
            break;
        }
        listed = 1;
        if (callback != nullptr) {
            callback(name, at, user);
        }
    }
    return listed;
}

extern "C" uint32_t AlmAPIFieldGetFieldCount(HALMSECTION section) {
    return exportFrame<uint32_t>(0, [&]() -> uint32_t {
        const Handle s = fromApi(section);
        if (const CFieldMap* map = FieldMapForSection(s)) {
            return map->fieldLimit();
        }
        uint32_t count = 0;
        char name[25];
        while (almback::AlmSections::fieldName(s, static_cast<int>(count), name, sizeof name) !=
               0) {
            ++count;
        }
        return count;
    });
}

extern "C" int AlmAPIFieldGetFieldType(HALMSECTION section, uint32_t field) {
    if (field >= AlmAPIFieldGetFieldCount(section)) {
        return 0;
    }
    return FieldTypeOf(fromApi(section), field);
}

extern "C" int AlmAPIFieldIsIndexed(HALMSECTION section, uint32_t field) {
    return exportFrame(0, [&] {
        const Handle s = fromApi(section);
        int32_t key = -1;
        int32_t sub = -1;
        KeyFieldIndex(FieldMapForSection(s), field, &key, &sub);
        if (key < 0 || sub > 0) {
            return 0;
        }
        return almback::AlmSections::fieldIndexed(s, key);
    });
}

extern "C" int32_t AlmAPIStringListLength(const char* list) {
    if (list == nullptr || list[0] == '\0') {
        return 0;
    }
    std::size_t total = 0;
    while (list[total] != '\0') {
        total += std::strlen(list + total) + 1;
    }
    return static_cast<int32_t>(total + 1);
}

extern "C" int32_t AlmAPIFieldGetSize(HALMRECORD record, uint32_t field) {
    return exportFrame<int32_t>(0, [&]() -> int32_t {
        const Handle r = fromApi(record);
        const Handle section = almback::AlmRecords::section(r);
        if (section == kNoHandle || field >= AlmAPIFieldGetFieldCount(toApi(section))) {
            return 0;
        }
        const CFieldMap* map = FieldMapForSection(section);
        if (map == nullptr) {
            return almback::AlmFields::size(r, static_cast<int>(field));
        }
        int32_t key = -1;
        int32_t sub = -1;
        KeyFieldIndex(map, field, &key, &sub);
        if (key < 0) {
            return 0;
        }
        if (sub == -1) {
            return almback::AlmFields::size(r, key);
        }
        const void* value = FieldValueGet(r, field);
        return static_cast<int32_t>(
                   std::strlen(value != nullptr ? static_cast<const char*>(value) : "")) +
               1;
    });
}
