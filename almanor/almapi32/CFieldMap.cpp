#include "almanor/almapi32/CFieldMap.h"

#include <cstring>

#include "almanor/almapi32/AlmSession.h"

int32_t CFieldMap::storeField(uint32_t) const {
    return -1;
}
int32_t CFieldMap::subField(uint32_t) const {
    return -1;
}
int CFieldMap::fieldName(almback::Handle, uint32_t, char*, int) const {
    return 0;
}
uint32_t CFieldMap::fieldLimit() const {
    return 0;
}

int32_t CFieldMapMoved::storeField(uint32_t a) const {
    if (a == moved_) {
        return 2;
    }
    if (a >= limit_ - 1) {
        return -1;
    }
    if (a >= 2 && a < moved_) {
        return static_cast<int32_t>(a + 1);
    }
    return static_cast<int32_t>(a);
}

int32_t CFieldMapMoved::subField(uint32_t) const {
    return -1;
}

int CFieldMapMoved::fieldName(almback::Handle section, uint32_t a, char* buffer, int size) const {
    const int32_t s = storeField(a);
    if (s < 0) {
        return 0;
    }
    return almback::AlmSections::fieldName(section, s, buffer, size);
}

uint32_t CFieldMapMoved::fieldLimit() const {
    return limit_;
}

int32_t CFieldMapMovedSkip::storeField(uint32_t a) const {
    const int32_t r = CFieldMapMoved::storeField(a);
    if (r == -1 || r < 16) {
        return r;
    }
    return r + 2;
}

const FieldMapRow* CFieldMapTable::row(uint32_t a) const {
    if (a < table_->rowCount && table_->rows[a].apiField == a) {
        return &table_->rows[a];
    }
    return nullptr;
}

int32_t CFieldMapTable::storeField(uint32_t a) const {
    const FieldMapRow* r = row(a);
    return r != nullptr ? r->storeField : -1;
}

int32_t CFieldMapTable::subField(uint32_t a) const {
    const FieldMapRow* r = row(a);
    return r != nullptr && (r->flags & 1u) == 0 ? r->subField : -1;
}

int CFieldMapTable::fieldName(almback::Handle section, uint32_t a, char* buffer, int size) const {
    const FieldMapRow* r = row(a);
    if (r == nullptr || r->storeField == -1) {
        return 0;
    }
    if (r->label == nullptr) {
        return almback::AlmSections::fieldName(section, r->storeField, buffer, size);
    }
    const uint16_t capacity = static_cast<uint16_t>(size);
    if (buffer == nullptr || capacity == 0) {
        return 1;
    }
    const std::size_t n = std::min<std::size_t>(std::strlen(r->label), capacity - 1u);
    std::memcpy(buffer, r->label, n);
    buffer[n] = '\0';
    return 1;
}

uint32_t CFieldMapTable::fieldLimit() const {
    return table_->rowCount;
}

namespace {

const CFieldMapMovedSkip kCalendar(256, 18, 17);
const CFieldMapMoved kCalendarOptions(257, 17, 16);
const CFieldMapMovedSkip kPlanner(512, 19, 18);
const CFieldMapMoved kPlannerOptions(513, 12, 11);
const CFieldMapMovedSkip kToDo(768, 19, 18);
const CFieldMapMoved kToDoOptions(769, 12, 11);
const CFieldMapTable kAddress(&addressFieldTable());
const CFieldMapMoved kAddressOptions(1025, 15, 14);
const CFieldMapMoved kNotepadOptions(1281, 8, 7);
const CFieldMapMoved kNotepad(1296, 17, 12);
const CFieldMapMovedSkip kAnniversary(1536, 19, 18);
const CFieldMapMoved kAnniversaryOptions(1537, 8, 7);
const CFieldMapMovedSkip kPhoneLog(1792, 27, 26);
const CFieldMapMoved kPhoneLogOptions(1793, 8, 7);
const CFieldMapTable kWebAddress(&webAddressFieldTable());
const CFieldMapMoved kSyncSet(4096, 7, 6);
const CFieldMapMoved kSyncLog(4097, 11, 10);
const CFieldMapMoved kSyncMap(4098, 8, 7);
const CFieldMapMoved kReminder(0xFEFFFFF5u, 14, 10);
const CFieldMapMoved kCatalogue(0xFEFFFFFFu, 18, 17);

struct TypeRow {
    uint32_t type;
    int kind;
    const CFieldMap* map;
};

constexpr TypeRow kTypes[] = {
    {256, 3, &kCalendar},
    {257, 0, &kCalendarOptions},
    {512, 6, &kPlanner},
    {513, 0, &kPlannerOptions},
    {768, 7, &kToDo},
    {769, 0, &kToDoOptions},
    {1024, 1, &kAddress},
    {1025, 0, &kAddressOptions},
    {1280, 5, nullptr},
    {1281, 0, &kNotepadOptions},
    {1296, 5, &kNotepad},
    {1536, 2, &kAnniversary},
    {1537, 0, &kAnniversaryOptions},
    {1792, 4, &kPhoneLog},
    {1793, 0, &kPhoneLogOptions},
    {2304, 0, &kWebAddress},
    {4096, 0, &kSyncSet},
    {4097, 0, &kSyncLog},
    {4098, 0, &kSyncMap},
    {0xFEFFFFF5u, 0, &kReminder},
    {0xFEFFFFFFu, 0, &kCatalogue},
    {0xFEFFFFEDu, 8, nullptr},
    {0xFEFFFFEEu, 9, nullptr},
    {0xFFFFFFF9u, 10, nullptr},
};

const TypeRow* typeRow(uint32_t type) {
    for (const TypeRow& row : kTypes) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

const CFieldMap* FieldMapForType(uint32_t type) {
    const TypeRow* row = typeRow(type);
    return row != nullptr ? row->map : nullptr;
}

int RecordKindOfType(uint32_t type) {
    const TypeRow* row = typeRow(type);
    return row != nullptr ? row->kind : 0;
}

const CFieldMap* FieldMapForSection(almback::Handle section) {
    return FieldMapForType(almback::AlmSections::type(section));
}

const CFieldMap* FieldMapForRecord(almback::Handle record) {
    const almback::Handle section = almback::AlmRecords::section(record);
    if (section == almback::kNoHandle) {
        return nullptr;
    }
    return FieldMapForSection(section);
}

const void* FieldValueGet(almback::Handle record, uint32_t a) {
    return almapi::exportFrame<const void*>(nullptr, [&]() -> const void* {
        if (record == almback::kNoHandle) {
            return nullptr;
        }
        const CFieldMap* m = FieldMapForRecord(record);
        const int32_t s = m != nullptr ? m->storeField(a) : static_cast<int32_t>(a);
        if (m != nullptr && m->subField(a) >= 0) {
            return s >= 0 ? almback::AlmFields::readElement(record, s, m->subField(a)) : nullptr;
        }
        return s >= 0 ? almback::AlmFields::read(record, s, 0) : nullptr;
    });
}

int FieldValueSet(almback::Handle record, uint32_t a, const void* value, int length) {
    return almapi::exportFrame(0, [&] {
        if (record == almback::kNoHandle) {
            return 0;
        }
        const CFieldMap* m = FieldMapForRecord(record);
        const int32_t s = m != nullptr ? m->storeField(a) : static_cast<int32_t>(a);
        const int32_t sub = m != nullptr ? m->subField(a) : -1;
        if (s < 0) {
            return 0;
        }
        if (sub != -1) {
            return almback::AlmFields::writeElement(record, s, sub, value, length);
        }
        return almback::AlmFields::write(record, s, value, length);
    });
}

int KeyFieldIndex(const CFieldMap* map, uint32_t a, int32_t* key, int32_t* sub) {
    int32_t k = static_cast<int32_t>(a);
    int32_t s = -1;
    if (map != nullptr) {
        k = map->storeField(a);
        s = map->subField(a);
        if (s != -1) {
            k += s;
        }
    }
    if (key != nullptr) {
        *key = k;
    }
    if (sub != nullptr) {
        *sub = s;
    }
    return 1;
}

int FieldTypeOf(almback::Handle section, uint32_t a) {
    return almapi::exportFrame(-1, [&] {
        const CFieldMap* m = FieldMapForSection(section);
        const int32_t s = m != nullptr ? m->storeField(a) : static_cast<int32_t>(a);
        if (m != nullptr && m->subField(a) >= 1) {
            return s >= 0 ? 6 : -1;
        }
        if (s < 0) {
            return -1;
        }
        int t = almback::AlmSections::fieldType(section, s);
        if (t == 16) {
            t = 6;
        }
        if (almback::AlmSections::type(section) == 1024) {
            return a == 2 ? 1030 : t;
        }
        if (t == 6 && almback::AlmSections::fieldIndexed(section, s) != 0) {
            return 1030;
        }
        return t;
    });
}
