#include <cstring>

#include "almanor/almback/AlmErrors.h"
#include "almanor/almback/BackendState.h"
#include "almanor/almutil/AlmUtil.h"

namespace almback {

Handle AlmSections::open(Handle file, const char* name) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (name == nullptr) {
        return kNoHandle;
    }
    auto info = fileOf(file).store->section(name);
    if (!info) {
        almutil::setError(kErrorSection, {std::string(name)});
        return kNoHandle;
    }
    auto entry = std::make_unique<OpenSection>();
    entry->file = file;
    entry->id = info->id;
    entry->type = info->type;
    return b.sections.add(std::move(entry));
}

int AlmSections::close(Handle section) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (b.sections.find(section) == nullptr) {
        return 0;
    }
    std::vector<Handle> records;
    b.records.forEach([&](Handle h, const OpenRecord& r) {
        if (r.section == section) {
            records.push_back(h);
        }
    });
    for (Handle h : records) {
        AlmRecords::release(h);
    }
    b.sections.remove(section);
    return 1;
}

uint32_t AlmSections::type(Handle section) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    return sectionOf(section).type;
}

Handle AlmSections::file(Handle section) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenSection* s = b.sections.find(section);
    return s != nullptr ? s->file : kNoHandle;
}

int AlmSections::mark(Handle section, int* value) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenSection& s = sectionOf(section);
    auto info = fileOf(s.file).store->sectionById(s.id);
    if (!info || value == nullptr) {
        return 0;
    }
    *value = info->mark;
    return 1;
}

int AlmSections::fieldName(Handle section, int field, char* buffer, int size) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    const OpenSection& s = sectionOf(section);
    auto def = fileOf(s.file).store->field(s.id, field);
    if (!def) {
        return 0;
    }
    const std::size_t n = std::min(def->name.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, def->name.data(), n);
    buffer[n] = '\0';
    return 1;
}

int AlmSections::fieldType(Handle section, int field) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenSection& s = sectionOf(section);
    auto def = fileOf(s.file).store->field(s.id, field);
    return def ? def->type : -1;
}

int AlmSections::fieldIndexed(Handle section, int field) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenSection& s = sectionOf(section);
    auto def = fileOf(s.file).store->field(s.id, field);
    return def && def->indexed ? 1 : 0;
}

}  // namespace almback
