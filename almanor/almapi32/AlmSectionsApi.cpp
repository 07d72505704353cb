#include <algorithm>
#include <cstring>
#include <functional>

#include "almanor/almapi32/AlmGuards.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almutil/AlmDate.h"
#include "almanor/almutil/AlmUtil.h"

using almback::Handle;
using almback::kNoHandle;

namespace almapi {
namespace {

constexpr int32_t kUserSection = static_cast<int32_t>(0xFEFFFFFCu);
constexpr const char* kCatalogue = "__SECTIONS";
constexpr std::size_t kCutoutLimit = AlmSectionEntry::kCutoutCapacity - 1;

// The first catalogue record, in the order of index 6, that `match` accepts;
// its handle is the caller's to release.
Handle findCatalogueRecord(Handle catalogue, const std::function<bool(Handle)>& match) {
    RecordGuard record(almback::AlmRecords::byPosition(catalogue, 6, almback::kFirst));
    while (record.valid()) {
        if (match(record.get())) {
            return record.take();
        }
        record.reset(almback::AlmRecords::byPosition(catalogue, 6, almback::kNext));
    }
    return kNoHandle;
}

bool nameIs(Handle record, int field, const std::string& name) {
    return readStoreText(record, field) == name;
}

// The option value of an address section: field `option` of the option record
// keyed by the section's catalogue id.
int32_t optionValue(AlmSectionEntry& entry, int option, int32_t fallback) {
    SectionGuard catalogue(almback::AlmSections::open(entry.file, kCatalogue));
    if (!catalogue.valid()) {
        return fallback;
    }
    RecordGuard own(findCatalogueRecord(catalogue.get(), [&](Handle r) {
        return static_cast<uint32_t>(readStoreLong(r, 5)) == entry.type && nameIs(r, 3, entry.name);
    }));
    if (!own.valid()) {
        return fallback;
    }
    if (const void* id = almback::AlmFields::read(own.get(), 0, 0)) {
        std::memcpy(entry.sectionId, id, sizeof entry.sectionId);
    }
    SectionGuard options(almback::AlmSections::open(entry.file, "Address Options"));
    if (!options.valid()) {
        return fallback;
    }
    RecordGuard record(almback::AlmRecords::byPosition(options.get(), 0, almback::kFirst));
    while (record.valid()) {
        const void* key = almback::AlmFields::read(record.get(), 3, 0);
        if (key != nullptr && std::memcmp(key, entry.sectionId, 8) == 0) {
            if (const void* value = almback::AlmFields::read(record.get(), option, 0)) {
                int32_t out = 0;
                std::memcpy(&out, value, sizeof out);
                return out;
            }
            return fallback;
        }
        record.reset(almback::AlmRecords::byPosition(options.get(), 0, almback::kNext));
    }
    return fallback;
}

void appendCutout(AlmSectionEntry& entry, std::string_view letters) {
    const std::size_t used = std::strlen(entry.cutoutString);
    const std::size_t n = std::min(letters.size(), kCutoutLimit - used);
    std::memcpy(entry.cutoutString + used, letters.data(), n);
    entry.cutoutString[used + n] = '\0';
}

// The letters of the index tabs: the cutout records chained by kind-2 links.
void readCutoutRecords(AlmSectionEntry& entry) {
    RecordGuard record(
        almback::AlmRecords::byPosition(entry.section, entry.letterField, almback::kFirst));
    // A damaged file may chain its tabs in a circle: visit each record once at most.
    for (int steps = almback::AlmSections::recordCount(entry.section); record.valid() && steps >= 0;
         --steps) {
        int16_t mark = 0;
        const void* value = almback::AlmFields::read(record.get(), 7, 0);
        if (value != nullptr) {
            std::memcpy(&mark, value, sizeof mark);
        }
        if (value == nullptr || mark != -1) {
            record.reset(
                almback::AlmRecords::byPosition(entry.section, entry.letterField, almback::kNext));
            continue;
        }
        const std::string text = readStoreText(record.get(), entry.letterField);
        std::string_view letter = text;
        while (!letter.empty() && letter.front() == ' ') {
            letter.remove_prefix(1);
        }
        appendCutout(entry, letter);
        WalkGuard walk(almback::AlmLinks::first(record.get(), 2));
        record.reset(walk.get() != kNoHandle ? almback::AlmLinks::other(walk.get()) : kNoHandle);
    }
}

// Kind 1 keeps the letters per language among almutil's strings.
bool readCutoutResources(AlmSectionEntry& entry) {
    auto count = loadResourceText(1820);
    if (!count) {
        return false;
    }
    const int n = std::atoi(count->c_str());
    char code[8] = "";
    almback::AlmFiles::languageCode(entry.file, code, sizeof code);
    std::optional<std::string> fallback;
    for (int i = 0; i < n; ++i) {
        auto text = loadResourceText(1821 + i);
        if (!text) {
            return false;
        }
        const std::size_t bar = text->find('|');
        const std::string part = bar == std::string::npos ? "" : text->substr(bar + 1);
        if (i == 0) {
            fallback = part;
        }
        if (code[0] != '\0' && text->substr(0, bar).find(code) != std::string::npos) {
            appendCutout(entry, part);
            return true;
        }
    }
    if (fallback) {
        appendCutout(entry, *fallback);
    }
    return true;
}

void readCutoutString(AlmSectionEntry& entry) {
    entry.cutoutString[0] = '\0';
    if (almback::AlmLogin::backendKind() == 1) {
        readCutoutResources(entry);
        return;
    }
    readCutoutRecords(entry);
}

// Opens the named section for AlmAPISectionOpen; kind 1 reads "Address" as the
// first "NAB" section of the catalogue.
Handle openNamed(Handle file, std::string& name) {
    if (almback::AlmLogin::backendKind() == 1 && name == "Address") {
        std::string found;
        {
            SectionGuard catalogue(almback::AlmSections::open(file, kCatalogue));
            if (!catalogue.valid()) {
                return kNoHandle;
            }
            RecordGuard nab(findCatalogueRecord(catalogue.get(), [](Handle r) {
                return almutil::comparePrefixNoCase(readStoreText(r, 3).c_str(), "NAB", 3) == 0;
            }));
            if (!nab.valid()) {
                return kNoHandle;
            }
            found = readStoreText(nab.get(), 3);
        }
        name = found;
        return almback::AlmSections::open(file, name.c_str());
    }
    bool flagged = false;
    {
        SectionGuard catalogue(almback::AlmSections::open(file, kCatalogue));
        if (catalogue.valid()) {
            RecordGuard own(
                findCatalogueRecord(catalogue.get(), [&](Handle r) { return nameIs(r, 3, name); }));
            flagged = own.valid() && (readStoreLong(own.get(), 12) & 8) != 0;
        }
    }
    const Handle section = almback::AlmSections::open(file, name.c_str());
    if (!opened(section) && flagged) {
        almutil::raise(18, {std::string()});
    }
    return section;
}

int accessLevel(Handle file) {
    std::lock_guard lock(libraryLock());
    const AlmFileEntry* entry = findFileEntry(file);
    return entry != nullptr ? entry->level : 0;
}

// Raises `number` through the frame's catch and gives `result`.
int failWith(int result, int number, std::vector<AlmValue> extras = {}) {
    try {
        almutil::raise(number, std::move(extras));
    } catch (CAlmException& e) {
        e.setCaught(true);
        reportCaught(e);
    }
    return result;
}

// A string list ("a\0b\0\0") as one text "a,b,".
void listToText(char* bytes, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; ++i) {
        if (bytes[i] == '\0') {
            bytes[i] = ',';
            if (bytes[i + 1] == '\0') {
                break;
            }
        }
    }
}

// Copies a list field of `record` as text; 1 done, 0 too small (size stored).
int copyKeys(Handle record, uint32_t field, char* buffer, int32_t size, int32_t* needed) {
    const void* value = AlmAPIFieldGet(toApi(record), field);
    const int32_t bytes = AlmAPIFieldGetSize(toApi(record), field);
    *needed = bytes;
    if (value == nullptr || bytes <= 0 || size < bytes) {
        return 0;
    }
    std::memcpy(buffer, value, static_cast<std::size_t>(bytes));
    listToText(buffer, static_cast<std::size_t>(bytes));
    return 1;
}

int plannerKeys(Handle file, Handle section, char* buffer, int32_t size, int32_t* needed) {
    *needed = size;
    if (size <= 0) {
        return 0;
    }
    buffer[0] = '\0';
    std::string name;
    uint32_t type = 0;
    {
        std::lock_guard lock(libraryLock());
        const AlmFileEntry* fileEntry = findFileEntry(file);
        const AlmSectionEntry* entry =
            fileEntry != nullptr ? findSectionEntry(section, fileEntry) : nullptr;
        if (entry == nullptr) {
            return 0;
        }
        name = entry->name;
        type = entry->type;
    }
    uint8_t id[8] = {};
    bool haveId = false;
    {
        SectionGuard catalogue(almback::AlmSections::open(file, kCatalogue));
        if (catalogue.valid()) {
            RecordGuard own(findCatalogueRecord(catalogue.get(), [&](Handle r) {
                return static_cast<uint32_t>(readStoreLong(r, 5)) == type && nameIs(r, 3, name);
            }));
            if (own.valid()) {
                if (const void* value = almback::AlmFields::read(own.get(), 0, 0)) {
                    std::memcpy(id, value, sizeof id);
                    haveId = true;
                }
            }
        }
    }
    if (haveId) {
        SectionGuard options(almback::AlmSections::open(file, "PlannerOptions"));
        if (options.valid()) {
            RecordGuard r(almback::AlmRecords::byPosition(options.get(), 0, almback::kFirst));
            while (r.valid()) {
                const void* key = almback::AlmFields::read(r.get(), 3, 0);
                if (key != nullptr && std::memcmp(key, id, 8) == 0 &&
                    AlmAPIFieldGet(toApi(r.get()), 9) != nullptr) {
                    return copyKeys(r.get(), 9, buffer, size, needed);
                }
                r.reset(almback::AlmRecords::byPosition(options.get(), 0, almback::kNext));
            }
        }
    }
    if (sectionIsMarked(section) != 0) {
        RecordGuard first(almback::AlmRecords::byPosition(section, 7, almback::kFirst));
        if (first.valid()) {
            const void* when = almback::AlmFields::read(first.get(), 7, 0);
            AlmDateTime low{};
            almutil::setNoDateLow(&low);
            if (when != nullptr && std::memcmp(when, &low, sizeof low) == 0) {
                return copyKeys(first.get(), 2, buffer, size, needed);
            }
        }
    }
    std::string text;
    for (int id = 3606; id <= 3619; ++id) {
        auto key = loadResourceText(id);
        if (!key) {
            return 0;
        }
        const std::size_t extra = text.empty() ? 0 : 1;
        if (static_cast<int64_t>(key->size() + text.size() + extra + 2) < size) {
            text += (text.empty() ? "" : ",") + *key;
        }
    }
    if (static_cast<int64_t>(text.size() + 2) < size) {
        text += ", ";
    }
    *needed = static_cast<int32_t>(text.size() + 3);
    if (*needed >= size) {
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

int deleteSection(Handle file, const char* name) {
    SectionGuard catalogue(almback::AlmSections::open(file, kCatalogue));
    if (!catalogue.valid()) {
        return 0;
    }
    if (almback::AlmFiles::beginUpdate(file) == 0) {
        return 0;
    }
    UpdateGuard update(file);
    int32_t group = 0;
    {
        RecordGuard own(findCatalogueRecord(catalogue.get(), [&](Handle r) {
            return readStoreLong(r, 5) == kUserSection && nameIs(r, 3, name);
        }));
        if (!own.valid()) {
            return 1;
        }
        group = readStoreLong(own.get(), 6);
    }
    std::vector<std::string> names;
    {
        const int32_t high = group + 1;
        int count = 0;
        Handle* records = almback::AlmRecords::keyRange(catalogue.get(), 6, &group, &high, &count);
        if (records == nullptr) {
            return 0;
        }
        struct RangeGuard {
            Handle* records;
            ~RangeGuard() { almback::AlmRecords::releaseKeyRange(records); }
        } range{records};
        for (int i = 0; i < count; ++i) {
            const Handle record = records[i];
            if (almback::AlmFields::read(record, 6, 0) == nullptr) {
                return 0;
            }
            if (readStoreLong(record, 6) != group) {
                continue;
            }
            for (int field : {3, 10}) {
                std::string text = readStoreText(record, field);
                if (!text.empty()) {
                    names.push_back(std::move(text));
                }
            }
            if (almback::AlmRecords::undeletable(record) == 0 &&
                AlmAPIRecordDelete(toApi(record)) == 0) {
                return 0;
            }
        }
    }
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const Handle section = almback::AlmSections::open(file, it->c_str());
        if (!opened(section)) {
            continue;
        }
        SectionGuard guard(section);
        if (almback::AlmSections::remove(file, section) == 0) {
            return 0;
        }
    }
    if (!names.empty()) {
        // The section is gone: no error of a name that opened nothing stays behind.
        almutil::clearError();
    }
    almback::AlmFiles::beforeClose(file);
    return update.commit() ? 1 : 0;
}

int renameSection(Handle file, const char* oldName, const char* newName) {
    SectionGuard catalogue(almback::AlmSections::open(file, kCatalogue));
    if (!catalogue.valid()) {
        return 0;
    }
    const auto userNamed = [](const char* name) {
        return
            [name](Handle r) { return readStoreLong(r, 5) == kUserSection && nameIs(r, 3, name); };
    };
    {
        RecordGuard taken(findCatalogueRecord(catalogue.get(), userNamed(newName)));
        if (taken.valid()) {
            return failWith(2, 87, {std::string(newName)});
        }
    }
    RecordGuard record(findCatalogueRecord(catalogue.get(), userNamed(oldName)));
    if (!record.valid()) {
        return 1;
    }
    if (almback::AlmFiles::beginUpdate(file) == 0) {
        return 0;
    }
    UpdateGuard update(file);
    if (almback::AlmRecords::beginEdit(record.get()) != 1) {
        return failWith(0, 8);
    }
    EditGuard edit(record.get());
    almback::AlmFields::write(record.get(), 3, newName, -1);
    almback::AlmRecords::save(record.get());
    edit.done();
    return update.commit() ? 1 : 0;
}

}  // namespace

int32_t readStoreLong(Handle record, int field) {
    const void* value = almback::AlmFields::read(record, field, 0);
    int32_t out = 0;
    if (value != nullptr) {
        std::memcpy(&out, value, sizeof out);
    }
    return out;
}

std::string readStoreText(Handle record, int field) {
    const void* value = almback::AlmFields::read(record, field, 0);
    return value != nullptr ? static_cast<const char*>(value) : "";
}

AlmSectionEntry* findSectionEntry(Handle section, const AlmFileEntry* file) {
    AlmSession* session = processSession();
    if (session == nullptr) {
        return nullptr;
    }
    for (const auto& entry : session->openFiles) {
        if (file != nullptr && entry.get() != file) {
            continue;
        }
        for (const auto& s : entry->sections) {
            if (s->section == section) {
                return s.get();
            }
        }
    }
    return nullptr;
}

int sectionIsMarked(Handle section) {
    int mark = 0;
    return almback::AlmSections::mark(section, &mark) != 0 && mark != 0 ? 1 : 0;
}

}  // namespace almapi

using namespace almapi;

extern "C" HALMSECTION AlmAPISectionOpen(HALMFILE file, const char* name) {
    return exportFrame<HALMSECTION>(nullptr, [&]() -> HALMSECTION {
        const Handle f = fromApi(file);
        if (name == nullptr) {
            return nullptr;
        }
        {
            std::lock_guard lock(libraryLock());
            if (findFileEntry(f) == nullptr) {
                return nullptr;
            }
        }
        if (almback::AlmFiles::beginStep(f) == 0) {
            return nullptr;
        }
        StepGuard step(f);
        std::string used = name;
        const Handle section = openNamed(f, used);
        if (!opened(section)) {
            return nullptr;
        }
        const uint32_t type = almback::AlmSections::type(section);
        {
            std::lock_guard lock(libraryLock());
            const AlmFileEntry* fileEntry = findFileEntry(f);
            if (fileEntry != nullptr && findSectionEntry(section, fileEntry) != nullptr) {
                return toApi(section);
            }
        }
        auto entry = std::make_unique<AlmSectionEntry>();
        entry->file = f;
        entry->section = section;
        entry->type = type;
        entry->name = used;
        if (type == 1024) {
            entry->letterField = 67;
            entry->cutoutKeyField = 31;
            readCutoutString(*entry);
            entry->cutoutKeyField = optionValue(*entry, 6, 31);
            entry->secondOption = optionValue(*entry, 16, 1);
        } else if (type == 2304) {
            entry->letterField = 43;
            readCutoutString(*entry);
        }
        std::lock_guard lock(libraryLock());
        if (AlmFileEntry* fileEntry = findFileEntry(f)) {
            fileEntry->sections.push_back(std::move(entry));
        }
        return toApi(section);
    });
}

extern "C" int32_t AlmAPISectionRecordCount(HALMSECTION section) {
    return exportFrame<int32_t>(0, [&] {
        const Handle s = fromApi(section);
        int32_t count = almback::AlmSections::recordCount(s);
        if (count > 27 && almback::AlmLogin::backendKind() != 1 &&
            almback::AlmSections::type(s) == 1024) {
            count -= 28;  // the index tabs are records too
        }
        return count;
    });
}

extern "C" int AlmAPISectionGetPrivilege(HALMSECTION section) {
    return exportFrame(0, [&] { return almback::AlmSections::privilege(fromApi(section)); });
}

extern "C" int AlmAPISectionClose(HALMSECTION section) {
    return exportFrame(0, [&] {
        const Handle s = fromApi(section);
        {
            std::lock_guard lock(libraryLock());
            if (AlmSession* session = processSession()) {
                for (const auto& file : session->openFiles) {
                    auto it = std::find_if(file->sections.begin(), file->sections.end(),
                                           [s](const auto& e) { return e->section == s; });
                    if (it != file->sections.end()) {
                        file->sections.erase(it);
                        break;
                    }
                }
            }
        }
        return almback::AlmSections::close(s) != 0 ? 1 : 0;
    });
}

extern "C" int AlmAPIIsUNIQIDDeleted(HALMFILE file, const void* id, int32_t* answer) {
    return exportFrame(0, [&] {
        const int deleted = almback::AlmFiles::deletedId(fromApi(file), id);
        if (deleted < 0 || answer == nullptr) {
            return 0;
        }
        *answer = deleted;
        return 1;
    });
}

extern "C" uint32_t AlmAPISectionType(HALMSECTION section) {
    return exportFrame<uint32_t>(0, [&] { return almback::AlmSections::type(fromApi(section)); });
}

extern "C" int AlmAPISectionRename(HALMFILE file, const char* oldName, const char* newName) {
    return exportFrame(0, [&] {
        const Handle f = fromApi(file);
        if (accessLevel(f) < 3) {
            return failWith(2, 44);
        }
        if (oldName == nullptr || newName == nullptr) {
            return 0;
        }
        return renameSection(f, oldName, newName);
    });
}

extern "C" int AlmAPISectionDelete(HALMFILE file, const char* name) {
    return exportFrame(0, [&] {
        const Handle f = fromApi(file);
        if (accessLevel(f) < 3) {
            return failWith(0, 44);
        }
        return name != nullptr ? deleteSection(f, name) : 0;
    });
}

extern "C" int AlmAPISectionGetCutoutString(HALMSECTION section, char* buffer, int32_t size) {
    std::lock_guard lock(libraryLock());
    const AlmSectionEntry* entry = findSectionEntry(fromApi(section));
    if (entry == nullptr || entry->type != 1024) {
        return -1;
    }
    const int32_t n = static_cast<int32_t>(std::strlen(entry->cutoutString)) + 1;
    if (buffer != nullptr && size > 0) {
        const int32_t copy = size > n ? n : size - 1;
        std::memcpy(buffer, entry->cutoutString, static_cast<std::size_t>(copy));
        buffer[size - 1] = '\0';
    }
    return n;
}

extern "C" int AlmAPIGetPlannerKeys(HALMFILE file, HALMSECTION section, char* buffer, int32_t size,
                                    int32_t* needed) {
    if (file == nullptr || section == nullptr || buffer == nullptr || needed == nullptr) {
        return 2;
    }
    return exportFrame(
        0, [&] { return plannerKeys(fromApi(file), fromApi(section), buffer, size, needed); });
}
