#pragma once

#include <cstdint>

#include "almanor/almback/AlmBackend.h"

// Field maps: turn an API field number of a section into the back end's store
// field and, for one entry of a list field, its sub-field index. One fixed
// map per section type, built when the library loads; never changed or freed.
class CFieldMap {
public:
    // The store field of API field `a`, or -1 when it does not exist.
    virtual int32_t storeField(uint32_t a) const;
    // The sub-field within a list store field, or -1 for a whole field.
    virtual int32_t subField(uint32_t a) const;
    // Writes the field's name; non-zero when written.
    virtual int fieldName(almback::Handle section, uint32_t a, char* buffer, int size) const;
    // The count the section's field count reports.
    virtual uint32_t fieldLimit() const;

protected:
    ~CFieldMap() = default;
};

// Store field 2 moved to API position M; API fields 2 .. M-1 shift up by one.
class CFieldMapMoved : public CFieldMap {
public:
    constexpr CFieldMapMoved(uint32_t type, uint32_t count, uint32_t moved)
        : type_(type), limit_(count + 1), moved_(moved) {}

    int32_t storeField(uint32_t a) const override;
    int32_t subField(uint32_t a) const override;
    int fieldName(almback::Handle section, uint32_t a, char* buffer, int size) const override;
    uint32_t fieldLimit() const override;

private:
    [[maybe_unused]] uint32_t type_;  // the section type the map is for
    uint32_t limit_;                  // N + 1
    uint32_t moved_;                  // M
};

// As CFieldMapMoved, with store fields 16 and 17 kept out of reach.
class CFieldMapMovedSkip final : public CFieldMapMoved {
public:
    using CFieldMapMoved::CFieldMapMoved;
    int32_t storeField(uint32_t a) const override;
};

// The fields in the order the tables list them; the padding costs little.
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding)
struct FieldMapRow {
    uint32_t apiField;  // row k holds k
    int32_t storeField;
    int32_t subField;   // -1: none
    const char* label;  // null: the back end's name of the store field
    uint32_t flags;     // bit 0: the row addresses the whole store field
};

struct FieldMapTableDesc {
    uint32_t type;
    uint32_t rowCount;
    const FieldMapRow* rows;
};

// A map given row by row (the Address and web-address sections).
class CFieldMapTable final : public CFieldMap {
public:
    explicit constexpr CFieldMapTable(const FieldMapTableDesc* table) : table_(table) {}

    int32_t storeField(uint32_t a) const override;
    int32_t subField(uint32_t a) const override;
    // A label is cut to size - 1 characters and terminated within the buffer.
    int fieldName(almback::Handle section, uint32_t a, char* buffer, int size) const override;
    uint32_t fieldLimit() const override;

private:
    const FieldMapRow* row(uint32_t a) const;
    const FieldMapTableDesc* table_;
};

const FieldMapTableDesc& addressFieldTable();
const FieldMapTableDesc& webAddressFieldTable();

// The map of a section type, or null when the type has none.
const CFieldMap* FieldMapForType(uint32_t type);
// The map of an open section (its type asked of the back end), or null.
const CFieldMap* FieldMapForSection(almback::Handle section);
// The map of a record's section, or null.
const CFieldMap* FieldMapForRecord(almback::Handle record);
// The record kind that AlmAPIRecordGetType reports for a section type.
int RecordKindOfType(uint32_t type);

// A field's value inside the record's buffer, or null (a caught error gives null).
const void* FieldValueGet(almback::Handle record, uint32_t a);
// Writes the record's edit buffer; length -1 is a zero-terminated text and is
// passed on as -1. The back end's answer, 0 on a caught error or an unmapped field.
int FieldValueSet(almback::Handle record, uint32_t a, const void* value, int length);
// The index key of an API field: store field + sub-field with a map. Always 1.
int KeyFieldIndex(const CFieldMap* map, uint32_t a, int32_t* key, int32_t* sub);
// The type code an API field reports, or -1.
int FieldTypeOf(almback::Handle section, uint32_t a);
