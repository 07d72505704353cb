#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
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

constexpr int kTooLong = 96;
constexpr int kBusy = 8;
constexpr int kCallTextResource = 1200;

AlmDateTime noDateHigh() {
    AlmDateTime value{};
    almutil::setNoDateHigh(&value);
    return value;
}

AlmDateTime today() {
    AlmDateTime now{};
    almutil::currentDateTime(&now);
    now.bHour = 0;
    now.bMinute = 0;
    now.bSecond = 0;
    return now;
}

// Raises 96 for a text the planner's editors cannot hold.
void checkTextLength(const char* text) {
    if (text != nullptr && ::strnlen(text, ALMAPI_TEXT_LIMIT + 1) > ALMAPI_TEXT_LIMIT) {
        almutil::raise(kTooLong);
    }
}

// Writes the fields of one new or edited record; each step false on a failed write.
class Filler {
public:
    Filler(Handle file, Handle record) : file_(file), record_(record) {}

    bool put(uint32_t field, const void* value, int length) {
        return FieldValueSet(record_, field, value, length) != 0;
    }
    bool text(uint32_t field, const char* value) {
        return value == nullptr || put(field, value, -1);
    }
    bool byte(uint32_t field, const uint8_t* value) {
        return value == nullptr || put(field, value, 1);
    }
    bool number(uint32_t field, int32_t value) { return put(field, &value, sizeof value); }
    bool dateTime(uint32_t field, const AlmDateTime& value) {
        return put(field, &value, sizeof value);
    }
    bool store(int field, const void* value, int length) {
        return exportFrame(0, [&] {
                   return almback::AlmFields::write(record_, field, value, length);
               }) != 0;
    }

    // As a field update would: the list goes into the caller's buffer where it
    // fits and each item into "__CATEGORIES"; a list that cannot be made is
    // left out without failing the insert.
    bool categories(uint32_t field, char* value) {
        if (value == nullptr) {
            return true;
        }
        const std::size_t extent = std::strlen(value) + 1;
        std::vector<char> block;
        if (!normaliseCategories(value, extent, block)) {
            return true;
        }
        for (const char* item = block.data(); *item != '\0'; item += std::strlen(item) + 1) {
            if (!ensureListed(file_, "__CATEGORIES", item)) {
                return true;
            }
        }
        if (block.size() <= extent) {
            std::memcpy(value, block.data(), block.size());
        }
        return put(field, block.data(), static_cast<int>(block.size()));
    }

    // Cost code (field 11) and cost (field 12), listed in their meta-sections;
    // either one given marks the record as costed (field 10).
    bool costs(const char* code, const char* cost) {
        bool costed = false;
        for (const auto& [field, value, list] :
             {std::tuple{11u, code, "__COSTCODE"}, std::tuple{12u, cost, "__COSTCOST"}}) {
            if (value == nullptr) {
                continue;
            }
            if (value[0] != '\0') {
                ensureListed(file_, list, value);
                costed = true;
            }
            if (!put(field, value, -1)) {
                return false;
            }
        }
        const uint8_t one = 1;
        return !costed || put(10, &one, 1);
    }

private:
    Handle file_;
    Handle record_;
};

// An hour past the day's end becomes 23:55; minutes fall to a multiple of
// five (at most 55); seconds are dropped.
void normaliseTime(AlmDateTime* value) {
    if (value == nullptr) {
        return;
    }
    if (value->bHour >= 24) {
        value->bHour = 23;
        value->bMinute = 55;
    } else {
        value->bMinute = static_cast<uint8_t>(std::min(value->bMinute / 5 * 5, 55));
    }
    value->bSecond = 0;
}

int32_t taskStatus(const AlmDateTime* start, const AlmDateTime* due) {
    const AlmDateTime begin = start != nullptr ? *start : noDateHigh();
    AlmDateTime probe = begin;
    if (AlmAPIIsNoDateLow(&probe) != 0 || AlmAPIIsNoDateHigh(&probe) != 0) {
        return 1;
    }
    if (due == nullptr) {
        return 3;
    }
    const AlmDateTime now = today();
    switch (almutil::compareDate(&now, due)) {
        case -1: {
            const int fromStart = almutil::compareDate(&now, &begin);
            if (fromStart == 2) {
                return 3;
            }
            return fromStart >= 0 ? 1 : 2;
        }
        case 0:
            return 1;
        case 1:
            return 0;
        default:
            return 3;
    }
}

bool sectionOfFile(Handle file, Handle section) {
    return opened(file) && opened(section) && almback::AlmSections::file(section) == file;
}

bool typeIn(Handle record, std::initializer_list<uint32_t> types) {
    const uint32_t type = almback::AlmSections::type(almback::AlmRecords::section(record));
    for (uint32_t t : types) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

std::optional<AlmSectionEntry> entryOf(Handle section) {
    std::lock_guard lock(libraryLock());
    if (const AlmSectionEntry* entry = findSectionEntry(section)) {
        return *entry;
    }
    return std::nullopt;
}

bool accessible(Handle file, Handle section) {
    return sectionOfFile(file, section) && checkFileAccess(file, 3, true) == 1 &&
           checkSectionAccess(section, 3, true) == 1;
}

// Saves the filled record under one guarded update; false when any of it failed.
template <typename Fill>
bool fillAndSave(Handle file, Handle record, Fill&& fill) {
    if (almback::AlmFiles::beginUpdate(file) == 0) {
        return false;
    }
    UpdateGuard update(file);
    if (!fill() || almback::AlmRecords::save(record) == 0) {
        return false;
    }
    return update.commit();
}

// The common insert: a new record of one of `types`, with the store field 5
// code of a kind-1 back end (when not null), filled and saved.
template <typename Fill>
HALMRECORD insertRecord(HALMFILE fileHandle, HALMSECTION sectionHandle,
                        std::initializer_list<uint32_t> types, const char* kindCode, Fill&& fill) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle file = fromApi(fileHandle);
        const Handle section = fromApi(sectionHandle);
        if (!accessible(file, section)) {
            return nullptr;
        }
        RecordGuard record(almback::AlmRecords::create(section));
        if (!record.valid()) {
            return nullptr;
        }
        const bool saved = fillAndSave(file, record.get(), [&] {
            if (!typeIn(record.get(), types)) {
                return false;
            }
            Filler filler(file, record.get());
            if (kindCode != nullptr && almback::AlmLogin::backendKind() == 1 &&
                !filler.store(5, kindCode, -1)) {
                return false;
            }
            return fill(record.get(), filler);
        });
        return saved ? toApi(record.take()) : nullptr;
    });
}

HALMRECORD appointmentInsert(HALMFILE file, HALMSECTION section, AlmAppointmentInput* in) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        if (in == nullptr) {
            return nullptr;
        }
        checkTextLength(in->text);
        normaliseTime(in->start);
        normaliseTime(in->end);
        return insertRecord(file, section, {kCalendar}, "0", [&](Handle, Filler& f) {
            const uint8_t one = 1;
            return f.dateTime(6, in->start != nullptr ? *in->start : noDateHigh()) &&
                   f.dateTime(7, in->end != nullptr ? *in->end : noDateHigh()) &&
                   f.text(8, in->text) && f.categories(2, in->categories) &&
                   f.costs(in->costCode, in->cost) && f.byte(1, in->privateMark) &&
                   f.put(16, &one, 1) && f.put(14, &one, 1);
        });
    });
}

HALMRECORD taskInsert(HALMFILE file, HALMSECTION section, AlmTaskInput* in) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        if (in == nullptr) {
            return nullptr;
        }
        checkTextLength(in->text);
        return insertRecord(file, section, {kToDo}, nullptr, [&](Handle, Filler& f) {
            const int32_t status =
                in->status != nullptr && *in->status == 4 ? 4 : taskStatus(in->start, in->due);
            return f.text(8, in->text) &&
                   f.dateTime(6, in->start != nullptr ? *in->start : noDateHigh()) &&
                   f.dateTime(7, in->due != nullptr ? *in->due : noDateHigh()) &&
                   f.number(17, status) && f.categories(2, in->categories) &&
                   f.costs(in->costCode, in->cost) && f.byte(1, in->privateMark) &&
                   f.dateTime(16, in->thirdDate != nullptr ? *in->thirdDate : noDateHigh()) &&
                   f.number(15, in->value != nullptr ? *in->value : 4);
        });
    });
}

// Store field 18: the two repeat values above bit 20, bit 16 for a flag of 0,
// and the year in the low 16 bits.
constexpr int kRepeatStoreField = 18;

HALMRECORD anniversaryInsert(HALMFILE file, HALMSECTION section, AlmAnniversaryInput* in) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        if (in == nullptr) {
            return nullptr;
        }
        return insertRecord(file, section, {kAnniversary}, "1", [&](Handle, Filler& f) {
            const AlmDateTime date = in->date != nullptr ? *in->date : noDateHigh();
            AlmDateTime last = date;
            if (in->date != nullptr) {
                last.bHour = 23;
                last.bMinute = 59;
                last.bSecond = 59;
            }
            const int32_t flag = in->flag != nullptr ? *in->flag : 0;
            if (!f.text(8, in->text) || !f.dateTime(6, date) || !f.dateTime(7, last)) {
                return false;
            }
            if (in->date != nullptr && in->firstRepeat != nullptr && in->secondRepeat != nullptr) {
                const uint32_t values = (static_cast<uint32_t>(*in->firstRepeat) << 8) |
                                        (static_cast<uint32_t>(*in->secondRepeat) & 0xFFu);
                const uint32_t word = (values << 20) | (flag == 0 ? 0x10000u : 0u) |
                                      (static_cast<uint32_t>(date.wYear) & 0xFFFFu);
                if (!f.store(kRepeatStoreField, &word, sizeof word)) {
                    return false;
                }
            }
            const uint8_t flagByte = static_cast<uint8_t>(flag);
            if (!f.put(16, &flagByte, 1)) {
                return false;
            }
            const AlmDateTime high = noDateHigh();
            if (almutil::compareDateTime(&date, &high) != 0) {
                const uint8_t day = static_cast<uint8_t>(almutil::dayCode(&date));
                if (!f.put(17, &day, 1)) {
                    return false;
                }
            }
            return f.categories(2, in->categories) && f.costs(in->costCode, in->cost) &&
                   f.byte(1, in->privateMark);
        });
    });
}

// The end of a call: the start plus its minutes, on the same day, 23:59 at the latest.
AlmDateTime callEnd(const AlmDateTime& start, uint16_t minutes) {
    AlmDateTime end = start;
    const int total = std::min(start.bHour * 60 + start.bMinute + minutes, 23 * 60 + 59);
    end.bHour = static_cast<uint8_t>(total / 60);
    end.bMinute = static_cast<uint8_t>(total % 60);
    end.bSecond = 0;
    return end;
}

HALMRECORD callInsert(HALMFILE file, HALMSECTION section, AlmCallInput* in) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        if (in == nullptr) {
            return nullptr;
        }
        return insertRecord(file, section, {kPhoneLog}, nullptr, [&](Handle, Filler& f) {
            AlmDateTime start = noDateHigh();
            AlmDateTime end = noDateHigh();
            int32_t past = 0;
            if (in->start != nullptr && in->minutes != nullptr) {
                in->start->bSecond = 0;
                start = *in->start;
                end = callEnd(start, *in->minutes);
                const AlmDateTime now = today();
                past = almutil::compareDate(&start, &now) == -1 ? 1 : 0;
            }
            const std::string title = loadResourceText(kCallTextResource).value_or("");
            return f.dateTime(6, start) && f.dateTime(7, end) && f.text(16, in->text16) &&
                   f.text(17, in->text17) && f.text(18, in->text18) && f.text(15, in->text15) &&
                   f.text(8, in->text) && f.categories(2, in->categories) &&
                   f.costs(in->costCode, in->cost) && f.byte(1, in->privateMark) &&
                   f.text(19, title.c_str()) && f.number(21, past);
        });
    });
}

HALMRECORD plannerInsert(HALMFILE file, HALMSECTION section, AlmPlannerInput* in) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        if (in == nullptr) {
            return nullptr;
        }
        return insertRecord(file, section, {kPlanner}, "2", [&](Handle, Filler& f) {
            return f.text(8, in->text) && f.categories(2, in->categories) &&
                   f.byte(15, in->value15) && f.byte(16, in->value16) &&
                   f.dateTime(6, in->start != nullptr ? *in->start : noDateHigh()) &&
                   f.dateTime(7, in->end != nullptr ? *in->end : noDateHigh()) &&
                   f.costs(in->costCode, in->cost) && f.byte(1, in->privateMark);
        });
    });
}

// The page number of a new notepad page (store field 9): one past the pages
// there are.
constexpr int kPageNumberField = 9;
constexpr int32_t kNewPageMark = 0x02FFFFFF;

HALMRECORD notePadInsert(HALMFILE file, HALMSECTION section, AlmNotePadInput* in) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        if (in == nullptr) {
            return nullptr;
        }
        return insertRecord(
            file, section, {kNotepad, kNotepadPages}, nullptr, [&](Handle record, Filler& f) {
                const Handle s = almback::AlmRecords::section(record);
                const int32_t page = almback::AlmSections::recordCount(s) + 1;
                const AlmDateTime now = currentLocalTime();
                return f.store(kPageNumberField, &page, sizeof page) && f.text(6, in->title) &&
                       f.text(7, in->text) && f.categories(2, in->categories) &&
                       f.byte(1, in->privateMark) && f.dateTime(11, now) &&
                       f.number(9, kNewPageMark) && f.dateTime(15, now);
            });
    });
}

// --- Address forms ---------------------------------------------------------------

// The store fields every new address record starts with: its visible-field
// layout, list orders and the section's second option.
bool writeAddressDefaults(Handle record, const AlmSectionEntry& entry) {
    return exportFrame(0, [&] {
               const int16_t order[7] = {1, 1, 0, 0, 0, 0, 1};
               const int16_t lists[6] = {0, 1, 2, 3, 4, 5};
               const auto option = static_cast<uint8_t>(entry.secondOption);
               return almback::AlmFields::writeElement(record, 10, 0, "00061213000300", -1) != 0 &&
                      almback::AlmFields::writeElement(record, 10, 1, "03091004030003", -1) != 0 &&
                      almback::AlmFields::write(record, 9, order, sizeof order) != 0 &&
                      almback::AlmFields::write(record, 11, lists, sizeof lists) != 0 &&
                      almback::AlmFields::write(record, 12, &option, 1) != 0;
           }) != 0;
}

// New address record: defaults, the fill, saved; then its index fields under
// a second guarded update.
template <typename Fill>
HALMRECORD insertAddress(HALMFILE fileHandle, HALMSECTION sectionHandle, Fill&& fill) {
    const Handle file = fromApi(fileHandle);
    const Handle section = fromApi(sectionHandle);
    if (!accessible(file, section)) {
        return nullptr;
    }
    const std::optional<AlmSectionEntry> entry = entryOf(section);
    // Both updates nest in one, so that a record whose index fields could not
    // be made is not left behind when the insert answers null.
    if (!entry || almback::AlmFiles::beginUpdate(file) == 0) {
        return nullptr;
    }
    UpdateGuard whole(file);
    RecordGuard record(almback::AlmRecords::create(section));
    if (!record.valid()) {
        return nullptr;
    }
    const bool filled = fillAndSave(file, record.get(), [&] {
        if (!typeIn(record.get(), {kAddress}) || !writeAddressDefaults(record.get(), *entry)) {
            return false;
        }
        Filler filler(file, record.get());
        if (almback::AlmLogin::backendKind() == 1 && !filler.store(70, "Person", -1)) {
            return false;
        }
        return fill(filler);
    });
    if (!filled || almback::AlmFiles::beginUpdate(file) == 0) {
        return nullptr;
    }
    UpdateGuard update(file);
    if (almback::AlmRecords::beginEdit(record.get()) == 2) {
        almutil::raise(kBusy);
    }
    EditGuard edit(record.get());
    updateAddressIndexFields(*entry, record.get());
    if (almback::AlmRecords::save(record.get()) == 0) {
        return nullptr;
    }
    edit.done();
    return update.commit() && whole.commit() ? toApi(record.take()) : nullptr;
}

HALMRECORD addressInsert(HALMFILE file, HALMSECTION section, AlmAddressInput* in) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        if (in == nullptr) {
            return nullptr;
        }
        return insertAddress(file, section, [&](Filler& f) {
            const uint32_t leading[3] = {9, 7, 8};
            for (int i = 0; i < ALMAPI_ADDRESS_TEXTS; ++i) {
                const uint32_t field = i < 3 ? leading[i] : static_cast<uint32_t>(10 + i - 3);
                if (!f.text(field, in->texts[i])) {
                    return false;
                }
            }
            return f.categories(2, in->categories) && f.byte(1, in->privateMark);
        });
    });
}

// The fields of the extended address form's pointers, in order.
std::vector<uint32_t> extendedAddressFields() {
    std::vector<uint32_t> fields;
    for (auto [from, to] : {std::pair{7u, 20u}, {23u, 34u}, {43u, 145u}, {156u, 156u}}) {
        for (uint32_t f = from; f <= to; ++f) {
            fields.push_back(f);
        }
    }
    return fields;
}

// A member of a sized input is read only when the caller's size covers it.
bool covers(uint32_t size, std::size_t offset, std::size_t width) {
    return offset + width <= size;
}

bool sizedHeaderOk(uint32_t size, uint32_t version) {
    return size >= 2 * sizeof(uint32_t) && version >= ALMAPI_INSERT_VERSION;
}

HALMRECORD addressInsertEx(HALMFILE file, HALMSECTION section, AlmAddressInputEx* in) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        if (in == nullptr || !sizedHeaderOk(in->size, in->version)) {
            return nullptr;
        }
        const uint32_t size = in->size;
        return insertAddress(file, section, [&](Filler& f) {
            if (covers(size, offsetof(AlmAddressInputEx, privateMark), sizeof(void*)) &&
                in->privateMark != nullptr && !f.put(1, in->privateMark, 4)) {
                return false;
            }
            if (covers(size, offsetof(AlmAddressInputEx, categories), sizeof(void*)) &&
                !f.categories(2, in->categories)) {
                return false;
            }
            if (covers(size, offsetof(AlmAddressInputEx, field4), sizeof(void*)) &&
                in->field4 != nullptr && !f.put(4, in->field4, 4)) {
                return false;
            }
            const std::vector<uint32_t> fields = extendedAddressFields();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const std::size_t at = offsetof(AlmAddressInputEx, fields) + i * sizeof(void*);
                if (!covers(size, at, sizeof(void*))) {
                    break;
                }
                const void* value = in->fields[i];
                if (value == nullptr) {
                    continue;
                }
                const bool dated = fields[i] == 124 || fields[i] == 125;
                if (!f.put(fields[i], value, dated ? static_cast<int>(sizeof(AlmDateTime)) : -1)) {
                    return false;
                }
            }
            return true;
        });
    });
}

// --- Web addresses ---------------------------------------------------------------

constexpr uint32_t kUrlKeyField = 14;
constexpr int kUrlKeyStoreField = 14;

bool fillUrl(Filler& f, const AlmUrlInput* in) {
    const uint32_t size = in->size;
    auto has = [&](std::size_t offset) { return covers(size, offset, sizeof(void*)); };
    if (has(offsetof(AlmUrlInput, privateMark)) && in->privateMark != nullptr &&
        !f.put(1, in->privateMark, 4)) {
        return false;
    }
    if (has(offsetof(AlmUrlInput, categories)) && !f.categories(2, in->categories)) {
        return false;
    }
    const std::pair<uint32_t, const int32_t* const*> numbers[] = {
        {7, &in->field7}, {8, &in->field8}, {9, &in->field9}};
    for (const auto& [field, member] : numbers) {
        const auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(member) -
                                                     reinterpret_cast<const char*>(in));
        if (has(offset) && *member != nullptr && !f.put(field, *member, 4)) {
            return false;
        }
    }
    if (has(offsetof(AlmUrlInput, field10)) && in->field10 != nullptr &&
        !f.dateTime(10, *in->field10)) {
        return false;
    }
    for (int i = 0; i < ALMAPI_URL_TEXTS; ++i) {
        if (!has(offsetof(AlmUrlInput, texts) + i * sizeof(void*))) {
            return true;
        }
        if (!f.text(static_cast<uint32_t>(11 + i), in->texts[i])) {
            return false;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (!has(offsetof(AlmUrlInput, numbers) + i * sizeof(void*))) {
            return true;
        }
        if (in->numbers[i] != nullptr && !f.put(static_cast<uint32_t>(38 + i), in->numbers[i], 4)) {
            return false;
        }
    }
    return true;
}

// The input's address key, when its size covers it.
const char* urlKey(const AlmUrlInput* in) {
    const std::size_t index = kUrlKeyField - 11;
    return covers(in->size, offsetof(AlmUrlInput, texts) + index * sizeof(void*), sizeof(void*))
               ? in->texts[index]
               : nullptr;
}

HALMRECORD urlInsert(HALMFILE fileHandle, HALMSECTION sectionHandle, AlmUrlInput* in,
                     int32_t newOnly) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle file = fromApi(fileHandle);
        const Handle section = fromApi(sectionHandle);
        if (in == nullptr || !sizedHeaderOk(in->size, in->version) || !accessible(file, section)) {
            return nullptr;
        }
        const std::optional<AlmSectionEntry> entry = entryOf(section);
        if (!entry || almback::AlmSections::type(section) != kWebAddress) {
            return nullptr;
        }
        RecordGuard record;
        const char* key = urlKey(in);
        if (newOnly == 0 && key != nullptr) {
            record.reset(almback::AlmRecords::find(section, kUrlKeyStoreField, key, -1));
        }
        const bool existing = record.valid();
        if (!existing) {
            record.reset(almback::AlmRecords::create(section));
            if (!record.valid()) {
                return nullptr;
            }
        }
        const bool saved = fillAndSave(file, record.get(), [&] {
            if (existing && almback::AlmRecords::beginEdit(record.get()) == 2) {
                almutil::raise(kBusy);
            }
            Filler filler(file, record.get());
            if (!fillUrl(filler, in)) {
                return false;
            }
            updateWebAddressIndexFields(*entry, record.get());
            return true;
        });
        return saved ? toApi(record.take()) : nullptr;
    });
}

}  // namespace
}  // namespace almapi

using namespace almapi;

extern "C" HALMRECORD AlmAPIAppointmentInsert(HALMFILE file, HALMSECTION section,
                                              AlmAppointmentInput* input) {
    return appointmentInsert(file, section, input);
}

extern "C" HALMRECORD AlmAPITaskInsert(HALMFILE file, HALMSECTION section, AlmTaskInput* input) {
    return taskInsert(file, section, input);
}

extern "C" HALMRECORD AlmAPIAnniversaryInsert(HALMFILE file, HALMSECTION section,
                                              AlmAnniversaryInput* input) {
    return anniversaryInsert(file, section, input);
}

extern "C" HALMRECORD AlmAPICallInsert(HALMFILE file, HALMSECTION section, AlmCallInput* input) {
    return callInsert(file, section, input);
}

extern "C" HALMRECORD AlmAPIAddressInsert(HALMFILE file, HALMSECTION section,
                                          AlmAddressInput* input) {
    return addressInsert(file, section, input);
}

extern "C" HALMRECORD AlmAPINotePadInsert(HALMFILE file, HALMSECTION section,
                                          AlmNotePadInput* input) {
    return notePadInsert(file, section, input);
}

extern "C" HALMRECORD AlmAPIPlannerInsert(HALMFILE file, HALMSECTION section,
                                          AlmPlannerInput* input) {
    return plannerInsert(file, section, input);
}

extern "C" HALMRECORD AlmAPIUrlInsert(HALMFILE file, HALMSECTION section, AlmUrlInput* input,
                                      int32_t newOnly) {
    return urlInsert(file, section, input, newOnly);
}

extern "C" HALMRECORD AlmAPIAddressInsertEx(HALMFILE file, HALMSECTION section,
                                            AlmAddressInputEx* input) {
    return addressInsertEx(file, section, input);
}

extern "C" HALMRECORD AlmAPIRecordInsert(HALMSECTION section, void* input) {
    return exportFrame<HALMRECORD>(nullptr, [&]() -> HALMRECORD {
        const Handle s = fromApi(section);
        if (!opened(s)) {
            return nullptr;
        }
        HALMFILE file = toApi(almback::AlmSections::file(s));
        switch (almback::AlmSections::type(s)) {
            case kCalendar:
                return appointmentInsert(file, section, static_cast<AlmAppointmentInput*>(input));
            case kPlanner:
                return plannerInsert(file, section, static_cast<AlmPlannerInput*>(input));
            case kToDo:
                return taskInsert(file, section, static_cast<AlmTaskInput*>(input));
            case kAddress:
                return addressInsert(file, section, static_cast<AlmAddressInput*>(input));
            case kNotepad:
            case kNotepadPages:
                return notePadInsert(file, section, static_cast<AlmNotePadInput*>(input));
            case kAnniversary:
                return anniversaryInsert(file, section, static_cast<AlmAnniversaryInput*>(input));
            case kPhoneLog:
                return callInsert(file, section, static_cast<AlmCallInput*>(input));
            case kWebAddress:
                return urlInsert(file, section, static_cast<AlmUrlInput*>(input), 1);
            default:
                return nullptr;
        }
    });
}
