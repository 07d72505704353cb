#include <algorithm>
#include <cstring>
#include <string>

#include "almanor/almapi32/AlmGuards.h"
#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/CFieldMap.h"
#include "almanor/almutil/AlmDate.h"
#include "almanor/almutil/AlmUtil.h"

using almback::Handle;
using almback::kNoHandle;

namespace almapi {
namespace {

constexpr const char* kReminderSectionName = "__REMINDER";
constexpr uint32_t kReminderSection = 0xFEFFFFF5u;
constexpr int kAlarmLink = 32;
constexpr int kBusy = 8;

// Store fields: the private mark, a host's alarm mark, and a reminder's
// "long past" mark and its kind.
constexpr int kPrivateMark = 1;
constexpr int kAlarmMark = 4;
constexpr int kPastMark = 4;
constexpr int kReminderKind = 10;

constexpr int kRefused = 2;
constexpr int kFailed = 0;
constexpr int kCreated = 1;

bool canHaveAlarm(int kind) {
    return kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 7;
}

uint8_t readByte(Handle record, int storeField) {
    const void* value = almback::AlmFields::read(record, storeField, 0);
    return value != nullptr ? *static_cast<const uint8_t*>(value) : 0;
}

// 1 for an alarm more than a week old: before today - 7 days at 00:00:00.
uint8_t longPast(const AlmDateTime& when) {
    AlmDateTime weekAgo{};
    almutil::currentDateTime(&weekAgo);
    almutil::adjustDateTime(&weekAgo, 0, 0, -7, 0, 0, 0, 0);
    weekAgo.bHour = 0;
    weekAgo.bMinute = 0;
    weekAgo.bSecond = 0;
    return almutil::compareDateTime(&when, &weekAgo) == -1 ? 1 : 0;
}

bool writeReminder(Handle reminder, const AlmAlarmInfo& alarm, int32_t extra) {
    auto put = [&](uint32_t field, const void* value, int length) {
        return FieldValueSet(reminder, field, value, length) != 0;
    };
    auto putByte = [&](uint32_t field, int32_t value) {
        const auto byte = static_cast<uint8_t>(value);
        return put(field, &byte, 1);
    };
    if (alarm.when != nullptr) {
        const uint8_t past = longPast(*alarm.when);
        if (!put(2, alarm.when, sizeof(AlmDateTime)) ||
            almback::AlmFields::write(reminder, kPastMark, &past, 1) == 0) {
            return false;
        }
    } else {
        AlmDateTime none{};
        almutil::setNoDateHigh(&none);
        if (!put(2, &none, sizeof none)) {
            return false;
        }
    }
    const auto kind = static_cast<uint8_t>(alarm.value10);
    return putByte(4, alarm.value4) && putByte(12, extra) && putByte(5, alarm.value5) &&
           (alarm.text6 == nullptr || put(6, alarm.text6, -1)) &&
           (alarm.text7 == nullptr || put(7, alarm.text7, -1)) &&
           almback::AlmFields::write(reminder, kReminderKind, &kind, 1) != 0;
}

// Joins the saved reminder to its host through the host's companion record,
// which carries the host's private mark over first.
bool joinReminder(Handle host, Handle reminder) {
    RecordGuard companion(almback::AlmAlarms::companion(0, host));
    if (!companion.valid()) {
        return false;
    }
    const uint8_t mark = readByte(companion.get(), kPrivateMark);
    if (almback::AlmFields::write(reminder, kPrivateMark, &mark, 1) == 0 ||
        almback::AlmRecords::save(reminder) == 0) {
        return false;
    }
    // A new reminder's only alarm link can be the one to this host.
    if (almback::AlmLinks::test(reminder, kAlarmLink) == 0 &&
        almback::AlmLinks::add(reminder, companion.get(), kAlarmLink, kAlarmLink) == 0) {
        return false;
    }
    return true;
}

int alarmInsert(Handle file, Handle host, const AlmAlarmInfo* alarm, int32_t extra, int& result) {
    result = kRefused;
    if (alarm == nullptr || !opened(host)) {
        return result;
    }
    const Handle hostSection = almback::AlmRecords::section(host);
    if (!opened(hostSection) ||
        !canHaveAlarm(RecordKindOfType(almback::AlmSections::type(hostSection))) ||
        almback::AlmSections::file(hostSection) != file || checkFileAccess(file, 3, true) != 1) {
        return result;
    }
    if (almback::AlmFiles::beginUpdate(file) == 0) {
        return result;
    }
    // Only a whole alarm is kept: a failure after the reminder was begun
    // leaves no reminder without its host behind.
    UpdateGuard update(file);
    SectionGuard reminders(almback::AlmSections::open(file, kReminderSectionName));
    if (!reminders.valid()) {
        return result;
    }
    {
        WalkGuard walk(almback::AlmLinks::first(host, kAlarmLink));
        if (walk.get() == almback::kBadHandle) {
            almutil::clearError();
            return result;
        }
        if (walk.get() != kNoHandle) {
            return result;  // the host has its alarm already
        }
    }
    RecordGuard reminder(almback::AlmRecords::create(reminders.get()));
    if (!reminder.valid()) {
        return result;
    }
    if (almback::AlmLogin::backendKind() == 1) {
        result = kFailed;
        return result;
    }
    result = kFailed;
    if (!writeReminder(reminder.get(), *alarm, extra) ||
        almback::AlmAlarms::listReminder(reminders.get(), reminder.get()) == 0 ||
        !joinReminder(host, reminder.get())) {
        return result;
    }
    if (almback::AlmRecords::beginEdit(host) == 2) {
        almutil::raise(kBusy);
    }
    EditGuard hostEdit(host);
    const uint8_t one = 1;
    if (almback::AlmFields::write(host, kAlarmMark, &one, 1) == 0 ||
        almback::AlmRecords::save(host) == 0) {
        return result;
    }
    hostEdit.done();
    result = update.commit() ? kCreated : kFailed;
    return result;
}

void copyId(Handle record, void* out) {
    const void* id = almback::AlmFields::read(record, 0, 0);
    if (id == nullptr) {
        almutil::raise(9);
    }
    std::memcpy(out, id, 8);
}

// The record at the other end of the record's alarm link, or 0 (the pending
// error of a failed walk forgotten).
Handle alarmPartner(Handle record) {
    WalkGuard walk(almback::AlmLinks::first(record, kAlarmLink));
    if (!opened(walk.get())) {
        almutil::clearError();
        return kNoHandle;
    }
    const Handle other = almback::AlmLinks::other(walk.get());
    if (!opened(other)) {
        almutil::clearError();
        return kNoHandle;
    }
    return other;
}

// The name of an open section, from the file's section list.
bool sectionNameOf(Handle section, char* buffer, int size) {
    const Handle file = almback::AlmSections::file(section);
    const int count = almback::AlmFiles::sectionCount(file);
    char name[256];
    for (int position = 1; position <= count; ++position) {
        if (almback::AlmFiles::sectionName(file, position, name, sizeof name) == 0) {
            continue;
        }
        const Handle probe = almback::AlmSections::open(file, name);
        const bool same = probe == section;
        if (opened(probe)) {
            almback::AlmSections::close(probe);
        }
        if (same) {
            const std::size_t n = std::min<std::size_t>(std::strlen(name), size - 1);
            std::memcpy(buffer, name, n);
            buffer[n] = '\0';
            return true;
        }
    }
    return false;
}

}  // namespace
}  // namespace almapi

using namespace almapi;

extern "C" int AlmAPIAlarmInsertEx(HALMFILE file, HALMRECORD host, const AlmAlarmInfo* alarm,
                                   int32_t extra) {
    int result = kRefused;
    exportFrame(0, [&] { return alarmInsert(fromApi(file), fromApi(host), alarm, extra, result); });
    return result;
}

extern "C" int AlmAPIAlarmInsert(HALMFILE file, HALMRECORD host, const AlmAlarmInfo* alarm) {
    return AlmAPIAlarmInsertEx(file, host, alarm, 0);
}

extern "C" int AlmAPIAlarmGetAlarmUniqID(HALMRECORD host, void* id) {
    return exportFrame(0, [&] {
        const Handle h = fromApi(host);
        if (id == nullptr || !opened(h)) {
            return 0;
        }
        const Handle section = almback::AlmRecords::section(h);
        switch (almback::AlmSections::type(section)) {
            case 256:
            case 512:
            case 768:
            case 1536:
            case 1792:
                break;
            default:
                return 0;
        }
        if (sectionIsMarked(section) != 0 || readByte(h, kAlarmMark) == 0) {
            return 0;
        }
        SectionGuard reminders(
            almback::AlmSections::open(almback::AlmSections::file(section), kReminderSectionName));
        if (!reminders.valid()) {
            return 0;
        }
        RecordGuard reminder(alarmPartner(h));
        if (!reminder.valid()) {
            return 0;
        }
        copyId(reminder.get(), id);
        return 1;
    });
}

extern "C" int AlmAPIAlarmGetHost(HALMRECORD reminder, char* name, int32_t size, void* id) {
    return exportFrame(0, [&] {
        const Handle r = fromApi(reminder);
        if (name == nullptr || size <= 0 || id == nullptr || !opened(r)) {
            return 0;
        }
        const Handle section = almback::AlmRecords::section(r);
        const Handle file = almback::AlmSections::file(section);
        if (almback::AlmFiles::beginStep(file) == 0) {
            return 0;
        }
        StepGuard step(file);
        if (almback::AlmSections::type(section) != kReminderSection) {
            return 0;
        }
        RecordGuard host(alarmPartner(r));
        if (!host.valid() || !sectionNameOf(almback::AlmRecords::section(host.get()), name, size)) {
            return 0;
        }
        copyId(host.get(), id);
        return 1;
    });
}
