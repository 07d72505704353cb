#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/almapi32.h"
#include "almanor/almapi32/tests/AlmApiFixture.h"
#include "almanor/almapi32/tests/StoredValues.h"

using almtest::readBack;
using almtest::stored;
using almtest::storedText;
using almtest::uniqueIdOf;

namespace {

AlmDateTime daysFromNow(int days) {
    AlmDateTime when{};
    AlmAPIGetDateTime(&when);
    AlmAPIAdjustDateTime(&when, 0, 0, days, 0, 0, 0, 0);
    when.bHour = 12;
    when.bMinute = 0;
    when.bSecond = 0;
    return when;
}

class AlarmTest : public almtest::PlannerTest {
protected:
    HALMRECORD appointment(const char* title, uint8_t mark = 0) {
        std::string text = title;
        AlmDateTime start = daysFromNow(1);
        AlmAppointmentInput in{&start, &start, text.data(), nullptr, nullptr, nullptr, &mark};
        return AlmAPIAppointmentInsert(file_, AlmAPISectionOpen(file_, "CALENDAR"), &in);
    }
    int reminders() { return almtest::countInFile(path_, "__REMINDER"); }
};

TEST_F(AlarmTest, AnAlarmJoinsAReminderToItsHost) {
    HALMRECORD host = appointment("Flight", 1);
    ASSERT_NE(host, nullptr);
    AlmDateTime when = daysFromNow(1);
    char sound[] = "bell.wav";
    char note[] = "Leave early";
    const AlmAlarmInfo alarm{&when, 15, 2, sound, note, 3};
    ASSERT_EQ(AlmAPIAlarmInsertEx(file_, host, &alarm, 7), 1);
    EXPECT_EQ(reminders(), 1);

    // The host knows its reminder and the reminder its host.
    uint8_t reminderId[8] = {};
    ASSERT_EQ(AlmAPIAlarmGetAlarmUniqID(host, reminderId), 1);
    HALMSECTION reminderSection = AlmAPISectionOpen(file_, "__REMINDER");
    HALMRECORD reminder = AlmAPIRecordOpenByUniqID(reminderSection, reminderId);
    ASSERT_NE(reminder, nullptr);
    char name[128] = {};
    uint8_t hostId[8] = {};
    ASSERT_EQ(AlmAPIAlarmGetHost(reminder, name, sizeof name, hostId), 1);
    EXPECT_STREQ(name, "CALENDAR");
    const std::vector<char> expectedHost = uniqueIdOf(AlmAPIFieldGet(host, 0));
    EXPECT_EQ(std::memcmp(hostId, expectedHost.data(), 8), 0);
    char cut[4] = {};
    ASSERT_EQ(AlmAPIAlarmGetHost(reminder, cut, sizeof cut, hostId), 1);
    EXPECT_STREQ(cut, "CAL");
    AlmAPIRecordClose(reminder);

    // Another process finds the reminder's values, the host's mark, the link
    // and the reminder on its list.
    const std::vector<char> rid(reminderId, reminderId + 8);
    EXPECT_EQ(readBack(path_, "__REMINDER", rid,
                       {stored(3, when), stored(4, uint8_t{0}), stored(5, uint8_t{15}),
                        stored(6, uint8_t{2}), storedText(7, "bell.wav"),
                        storedText(8, "Leave early"), stored(10, uint8_t{3}),
                        stored(12, uint8_t{7}), stored(1, uint8_t{1})}),
              0);
    EXPECT_EQ(readBack(path_, "CALENDAR", expectedHost, {stored(4, uint8_t{1})}), 0);
    const int joined = almtest::inChild([&] {
        const almback::Handle file = almtest::openPlanner(path_);
        const almback::Handle s = almback::AlmSections::open(file, "__REMINDER");
        const almback::Handle listed = almback::AlmAlarms::listedReminder(s, 0);
        const almback::Handle r = almback::AlmRecords::find(s, 0, rid.data(), 8);
        const almback::Handle walk = almback::AlmLinks::first(r, 32);
        const almback::Handle other = almback::AlmLinks::other(walk);
        const void* otherId = almback::AlmFields::read(other, 0, 0);
        const void* listedId = almback::AlmFields::read(listed, 0, 0);
        return otherId != nullptr && listedId != nullptr &&
                       std::memcmp(otherId, expectedHost.data(), 8) == 0 &&
                       std::memcmp(listedId, rid.data(), 8) == 0
                   ? 0
                   : 1;
    });
    EXPECT_EQ(joined, 0);

    // A second alarm is refused and makes nothing.
    EXPECT_EQ(AlmAPIAlarmInsert(file_, host, &alarm), 2);
    EXPECT_EQ(reminders(), 1);

    // Deleting the host deletes its reminder.
    ASSERT_EQ(AlmAPIRecordDelete(host), 1);
    EXPECT_EQ(reminders(), 0);
}

TEST_F(AlarmTest, AlarmsMoreThanAWeekOldAreMarked) {
    struct Case {
        int days;
        uint8_t mark;
    };
    for (const Case c : {Case{-8, 1}, Case{0, 0}, Case{-6, 0}}) {
        HALMRECORD host = appointment("Review");
        ASSERT_NE(host, nullptr);
        AlmDateTime when = daysFromNow(c.days);
        const AlmAlarmInfo alarm{&when, 0, 0, nullptr, nullptr, 0};
        ASSERT_EQ(AlmAPIAlarmInsert(file_, host, &alarm), 1);
        uint8_t id[8] = {};
        ASSERT_EQ(AlmAPIAlarmGetAlarmUniqID(host, id), 1);
        EXPECT_EQ(readBack(path_, "__REMINDER", std::vector<char>(id, id + 8),
                           {stored(4, c.mark), stored(3, when)}),
                  0)
            << c.days;
        AlmAPIRecordClose(host);
    }
    // Without a date the alarm has none.
    HALMRECORD host = appointment("Undated");
    const AlmAlarmInfo undated{nullptr, 0, 0, nullptr, nullptr, 0};
    ASSERT_EQ(AlmAPIAlarmInsert(file_, host, &undated), 1);
    uint8_t id[8] = {};
    ASSERT_EQ(AlmAPIAlarmGetAlarmUniqID(host, id), 1);
    AlmDateTime none{};
    AlmAPISetNoDateHigh(&none);
    EXPECT_EQ(readBack(path_, "__REMINDER", std::vector<char>(id, id + 8), {stored(3, none)}), 0);
    AlmAPIRecordClose(host);
}

TEST_F(AlarmTest, OnlyDiaryRecordsTakeAlarmsAndOnlyAtLevelThree) {
    AlmDateTime when = daysFromNow(1);
    const AlmAlarmInfo alarm{&when, 0, 0, nullptr, nullptr, 0};
    char title[] = "Notes";
    AlmNotePadInput page{title, nullptr, nullptr, nullptr};
    HALMRECORD note = AlmAPINotePadInsert(file_, AlmAPISectionOpen(file_, "Notepad"), &page);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(AlmAPIAlarmInsert(file_, note, &alarm), 2);
    uint8_t id[8] = {};
    EXPECT_EQ(AlmAPIAlarmGetAlarmUniqID(note, id), 0);
    AlmAPIRecordClose(note);
    EXPECT_EQ(reminders(), 0);

    HALMRECORD host = appointment("Quiet");
    EXPECT_EQ(AlmAPIAlarmGetAlarmUniqID(host, id), 0);  // no alarm yet
    EXPECT_EQ(AlmAPIAlarmInsert(file_, host, nullptr), 2);
    // A host of another file is refused.
    EXPECT_EQ(AlmAPIAlarmInsert(nullptr, host, &alarm), 2);
    char name[32];
    EXPECT_EQ(AlmAPIAlarmGetHost(host, name, sizeof name, id), 0);  // not a reminder
    AlmAPIRecordClose(host);

    AlmAPIFileClose(file_);
    file_ = openFile(2);
    HALMRECORD seen = AlmAPIRecordOpen(AlmAPISectionOpen(file_, "CALENDAR"), -1);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(AlmAPIAlarmInsert(file_, seen, &alarm), 2);
    EXPECT_EQ(AlmAPIGetErrorCode(), 0x8063002Cu);
    EXPECT_EQ(reminders(), 0);
}

TEST_F(AlarmTest, AFailureAfterTheReminderWasBegunLeavesNoReminder) {
    HALMRECORD host = appointment("Busy");
    ASSERT_NE(host, nullptr);
    // Another process holds the host in edit.
    const std::vector<char> hostId = uniqueIdOf(AlmAPIFieldGet(host, 0));
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const almback::Handle file = almtest::openPlanner(path_);
        const almback::Handle s = almback::AlmSections::open(file, "CALENDAR");
        const almback::Handle r = almback::AlmRecords::find(s, 0, hostId.data(), 8);
        const char answer = almback::AlmRecords::beginEdit(r) == 1 ? 'y' : 'n';
        char wait = 0;
        static_cast<void>(write(ready[1], &answer, 1));
        static_cast<void>(read(release[0], &wait, 1));
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    AlmDateTime when = daysFromNow(1);
    const AlmAlarmInfo alarm{&when, 0, 0, nullptr, nullptr, 0};
    EXPECT_EQ(AlmAPIAlarmInsert(file_, host, &alarm), 0);
    EXPECT_EQ(AlmAPIGetErrorCode(), 0x80630008u);
    const char go = 'g';
    static_cast<void>(write(release[1], &go, 1));
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(reminders(), 0);
    EXPECT_EQ(AlmAPIAlarmInsert(file_, host, &alarm), 1);
    EXPECT_EQ(reminders(), 1);
    AlmAPIRecordClose(host);
}

}  // namespace
