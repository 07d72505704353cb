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
    Handle shared = kNoHandle;
    b.sections.forEach([&](Handle h, const OpenSection& s) {
        if (shared == kNoHandle && s.file == file && s.id == info->id) {
            shared = h;
        }
    });
    if (shared != kNoHandle) {
        ++sectionOf(shared).opens;
        return shared;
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
    OpenSection* s = b.sections.find(section);
    if (s == nullptr) {
        return 0;
    }
    if (--s->opens > 0) {
        return 1;
    }
    std::vector<Handle> records;
    b.records.forEach([&](Handle h, const OpenRecord& r) {
        if (r.section == section) {
            records.push_back(h);
        }
    });
    for (Handle h : records) {
        b.records.find(h)->ownsSection = false;  // closing already
        AlmRecords::release(h);
    }
    endBrackets(*s);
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

namespace almback {

int AlmSections::fieldIsList(Handle section, int field) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenSection& s = sectionOf(section);
    auto def = fileOf(s.file).store->field(s.id, field);
    return def && def->list ? 1 : 0;
}

int AlmSections::remove(Handle file, Handle section) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenSection& s = sectionOf(section);
    if (s.file != file) {
        return 0;
    }
    fileOf(file).store->removeSection(s.id);
    return 1;
}

int AlmSections::privilege(Handle section) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenSection& s = sectionOf(section);
    auto info = fileOf(s.file).store->sectionById(s.id);
    return info ? info->privilege : 0;
}

int AlmSections::recordCount(Handle section) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenSection& s = sectionOf(section);
    return static_cast<int>(fileOf(s.file).store->recordCount(s.id));
}

int AlmFiles::deletedId(Handle file, const void* id) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    if (id == nullptr) {
        return -1;
    }
    UniqueId unique;
    std::memcpy(&unique.serial, id, 4);
    std::memcpy(&unique.tick, static_cast<const char*>(id) + 4, 4);
    return fileOf(file).store->isDeleted(unique) ? 1 : 0;
}

int AlmFiles::languageCode(Handle file, char* buffer, int size) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const std::string code = fileOf(file).store->meta("language").value_or("");
    if (buffer == nullptr || size <= static_cast<int>(code.size())) {
        return 0;
    }
    std::memcpy(buffer, code.c_str(), code.size() + 1);
    return 1;
}

namespace testing {

void setSectionMark(Handle file, const char* section, int mark) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    PlannerStore& store = *fileOf(file).store;
    if (auto info = store.section(section)) {
        store.setSectionMark(info->id, mark);
    }
}

void setLanguage(Handle file, const char* code) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    fileOf(file).store->setMeta("language", code);
}

}  // namespace testing

}  // namespace almback
