#include "almanor/almback/AlmErrors.h"
#include "almanor/almback/BackendState.h"
#include "almanor/almutil/AlmUtil.h"

namespace almback {

int AlmAlarms::listReminder(Handle section, Handle reminder) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenSection& s = sectionOf(section);
    const OpenRecord& r = recordOf(reminder);
    if (sectionOf(r.section).file != s.file) {
        return 0;
    }
    if (r.id == 0) {
        b.unsavedReminders[reminder] = section;
        return 1;
    }
    fileOf(s.file).store->listReminder(s.id, r.id);
    return 1;
}

void listSavedReminder(Handle record) {
    BackendState& b = backend();
    auto it = b.unsavedReminders.find(record);
    if (it == b.unsavedReminders.end()) {
        return;
    }
    const Handle section = it->second;
    b.unsavedReminders.erase(it);
    if (const OpenSection* s = b.sections.find(section)) {
        fileOf(s->file).store->listReminder(s->id, recordOf(record).id);
    }
}

Handle AlmAlarms::listedReminder(Handle section, int index) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenSection& s = sectionOf(section);
    PlannerStore& store = *fileOf(s.file).store;
    const std::vector<long long> rows = store.listedReminders(s.id);
    if (index < 0 || index >= static_cast<int>(rows.size())) {
        return kNoHandle;
    }
    const auto home = store.recordSection(rows[index]);
    if (!home) {
        return kNoHandle;
    }
    Handle open = kNoHandle;
    b.sections.forEach([&](Handle h, const OpenSection& o) {
        if (open == kNoHandle && o.file == s.file && o.id == *home) {
            open = h;
        }
    });
    bool owns = false;
    if (open == kNoHandle) {
        const auto info = store.sectionById(*home);
        if (!info) {
            return kNoHandle;
        }
        open = AlmSections::open(s.file, info->name.c_str());
        owns = true;
    }
    auto record = std::make_unique<OpenRecord>();
    record->section = open;
    record->id = rows[index];
    record->values = store.load(rows[index]);
    record->ownsSection = owns;
    return b.records.add(std::move(record));
}

Handle AlmAlarms::companion(int /*reserved*/, Handle record) {
    BackendState& b = backend();
    std::lock_guard lock(b.mutex);
    const OpenRecord* r = b.records.find(record);
    if (r == nullptr || r->id == 0) {
        return kBadHandle;
    }
    const OpenSection& s = sectionOf(r->section);
    auto copy = std::make_unique<OpenRecord>();
    copy->section = r->section;
    copy->id = r->id;
    copy->values = fileOf(s.file).store->load(r->id);
    return b.records.add(std::move(copy));
}

}  // namespace almback
