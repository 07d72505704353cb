// Ashlund in the planner interface library: the synchronisation run of Wendle
// over an archive served on the bus and real pad files puts one day entry per
// pad and day into a standard planner file, each with a file link that starts
// the viewer on that pad and day, and links the day's calendar entries during
// which ink was written. The planner is read back in a fresh session.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "almanor/almapi32/almapi32.h"
#include "almanor/almback/StandardFile.h"
#include "calendar/ashlund/AlmBinding.h"
#include "calendar/wendle/CalendarPlugin.h"
#include "calendar/wendle/SyncInk.h"
#include "calendar/wendle/WendleFile.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/registry/Registry.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/CoreApplication.h"
#include "platform/testing/EventWait.h"
#include "platform/testing/TempDir.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"

namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;
using wendle::Seconds;

namespace {

using namespace std::chrono_literals;

constexpr Seconds kDay = 86400;
constexpr Seconds kHour = 3600;
constexpr Seconds kMinute = 60;
constexpr const char* kViewer = "/opt/zoq/bin/Leafwell";

void writePad(const fs::path& file, const std::vector<Seconds>& strokes) {
    std::fstream pad(file, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    Lumora::test::Upload upload = Lumora::test::standardHead();
    upload.page(1, strokes.front());
    for (const Seconds time : strokes) {
        upload.stroke(time);
    }
    Lumora::IndexedDeviceFileWriter writer(pad, 20.0f, 27.0f, 1, 2);
    std::istringstream in(upload.bytes());
    writer.append(in, nullptr);
}

AlmDateTime almTime(Seconds time) {
    const std::tm date = wendle::localTime(time);
    return {static_cast<uint16_t>(date.tm_year + 1900),
            static_cast<uint8_t>(date.tm_mon + 1),
            static_cast<uint8_t>(date.tm_mday),
            static_cast<uint8_t>(date.tm_hour),
            static_cast<uint8_t>(date.tm_min),
            static_cast<uint8_t>(date.tm_sec),
            0};
}

bool sameTime(const AlmDateTime& a, const AlmDateTime& b) {
    return a.wYear == b.wYear && a.bMonth == b.bMonth && a.bDay == b.bDay && a.bHour == b.bHour &&
           a.bMinute == b.bMinute && a.bSecond == b.bSecond;
}

// One file link as read back.
struct FileLink {
    std::string path;
    std::string parameters;
    std::string description;
};

// A session of the planner interface library of its own, as another program
// reading the planner file would open one.
class PlannerReader {
public:
    explicit PlannerReader(const std::string& path) {
        int32_t error = 0;
        session_ = AlmAPIInit(window_, nullptr, 0, nullptr, 0, "pekt", credentials_, 2, &error);
        file_ = AlmAPIFileOpen(session_, window_, path.c_str(), credentials_, 5, 0);
    }
    ~PlannerReader() {
        AlmAPIFileClose(file_);
        AlmAPITerm(session_);
    }
    PlannerReader(const PlannerReader&) = delete;
    PlannerReader& operator=(const PlannerReader&) = delete;

    bool open() const { return session_ != nullptr && file_ != nullptr; }

    // The file links of every record of `section` that starts at `start`.
    std::vector<std::vector<FileLink>> entriesAt(const char* section, const AlmDateTime& start) {
        std::vector<std::vector<FileLink>> entries;
        HALMSECTION handle = AlmAPISectionOpen(file_, section);
        HALMRECORD record = AlmAPIRecordFindFirst(handle, 6, &start, 1);
        while (record != nullptr) {
            const auto* value = static_cast<const AlmDateTime*>(AlmAPIFieldGet(record, 6));
            if (value == nullptr || !sameTime(*value, start)) {
                AlmAPIRecordClose(record);
                break;
            }
            entries.push_back(fileLinks(record));
            HALMRECORD next = AlmAPIRecordFindNext(handle, 6);
            AlmAPIRecordClose(record);
            record = next;
        }
        AlmAPISectionClose(handle);
        return entries;
    }

    // A record of `section` made by the library's insert for its kind.
    void insertAppointment(Seconds start, Seconds end, const char* text) {
        HALMSECTION section = AlmAPISectionOpen(file_, "CALENDAR");
        AlmDateTime from = almTime(start);
        AlmDateTime to = almTime(end);
        std::string title = text;
        uint8_t privateMark = 0;
        AlmAppointmentInput input{&from,   &to,     title.data(), nullptr,
                                  nullptr, nullptr, &privateMark};
        HALMRECORD record = AlmAPIAppointmentInsert(file_, section, &input);
        ASSERT_NE(record, nullptr);
        AlmAPIRecordClose(record);
        AlmAPISectionClose(section);
    }

    // A day entry as Ashlund makes one, with a file link of another name.
    void insertDayEntry(Seconds day, const char* linkName) {
        HALMSECTION section = AlmAPISectionOpen(file_, "Planner");
        AlmDateTime from = almTime(day);
        AlmDateTime to = almTime(day + kDay - 2);
        std::string title = "Someone else's notes";
        uint8_t four = 4;
        uint8_t privateMark = 0;
        AlmPlannerInput input{title.data(), nullptr, &four,   &four,       &from,
                              &to,          nullptr, nullptr, &privateMark};
        HALMRECORD record = AlmAPIPlannerInsert(file_, section, &input);
        ASSERT_NE(record, nullptr);
        AlmFileLinkInfo info{};
        info.size = sizeof info;
        info.version = 0x60000;
        std::string path = "/usr/bin/someone";
        std::string description = linkName;
        info.path = path.data();
        info.description = description.data();
        HALMRECORD link = AlmAPICreateFileLink(record, &info);
        ASSERT_NE(link, nullptr);
        AlmAPIRecordClose(link);
        AlmAPIRecordClose(record);
        AlmAPISectionClose(section);
    }

private:
    std::vector<FileLink> fileLinks(HALMRECORD record) {
        std::vector<FileLink> links;
        for (int32_t n = 0;; ++n) {
            HALMRECORD link = AlmAPIEnumFileLink(record, n);
            if (link == nullptr) {
                return links;
            }
            uint32_t size = 0;
            AlmAPIGetFileLinkData(link, nullptr, &size);
            std::vector<std::byte> block(size);
            auto* info = reinterpret_cast<AlmFileLinkInfo*>(block.data());
            AlmAPIGetFileLinkData(link, info, &size);
            auto text = [](const char* p) { return p != nullptr ? std::string(p) : std::string(); };
            links.push_back({text(info->path), text(info->parameters), text(info->description)});
            AlmAPIRecordClose(link);
        }
    }

    ALMWND window_ = reinterpret_cast<ALMWND>(0x1234);
    char credentials_[8] = {};
    HALMSESSION session_ = nullptr;
    HALMFILE file_ = nullptr;
};

class AshlundTest : public quenby::test::ServedArchiveFixture {
protected:
    void SetUp() override {
        zoq::test::coreApplication();
        ServedArchiveFixture::SetUp();
        now_ = std::time(nullptr);
        yesterday_ = wendle::dayBounds(wendle::localTime(now_ - kDay)).start;
        dayBefore_ = wendle::dayBounds(wendle::localTime(now_ - 2 * kDay)).start;
        // Day starts are 00:00:01. Ink at 10:00 on the day before, and at
        // 10:00 and 10:01 yesterday.
        writePad(archiveDir_ / "p1.pad", {dayBefore_ + 10 * kHour});
        writePad(archiveDir_ / "p2.pad", {yesterday_ + 10 * kHour, yesterday_ + 10 * kHour + 60});
        quenby::test::archiveKey("Archive").setDword("Pad Count", 2);
        quenby::test::seedPad(1, archiveDir_ / "p1.pad", 0, 0);
        quenby::test::seedPad(2, archiveDir_ / "p2.pad", 0, 0);
        serveArchive();

        planner_ = (home_.path() / "Almanor/planner.al6").string();
        fs::create_directories(home_.path() / "Almanor");
        almback::makeStandardFile(planner_, 2);
        registerPlanner("99.1", program_.path().string());
        profile_.WriteProfileInt(kSectionAlmanor, kValueEnable, 1);
        profile_.WriteProfileInt(kSectionAlmanor, kValueActivityLinks, 1);
        profile_.WriteProfileString(kSectionAlmanor, kValueFile.data(), planner_.c_str());
    }

    void registerPlanner(const char* version, const std::string& path) const {
        reg::RegKey product =
            reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\Pellar\\Almanor");
        product.createSubKey("Current").setString("RegKey", version);
        reg::RegKey installed = product.createSubKey(version);
        installed.setString("Path", path);
        installed.createSubKey("Paths").setString("AlmanorFiles",
                                                  (home_.path() / "Almanor").string());
    }

    // One synchronisation run from the first day with ink, on a thread of its
    // own while this one serves the archive.
    void run() {
        profile_.WriteProfileInt(kSectionAlmanor, kValueLastUpdateTime, 0);
        SyncServices services;
        services.profile = profile_;
        services.openArchive = wendle::quenbyArchiveOpener();
        services.openPad = wendle::padFileOpener();
        services.now = [now = now_] { return now; };
        bool done = false;
        std::thread worker([&] {
            CSyncInk sync(std::move(services), calendarTexts(kViewer, nullptr));
            sync.DoIt();
            // Told through this thread's events, which wakes its wait.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&done] { done = true; }, Qt::QueuedConnection);
        });
        const bool finished = zoq::test::processEventsUntil([&done] { return done; }, 30s);
        worker.join();
        ASSERT_TRUE(finished);
    }

    Seconds now_ = 0;
    Seconds yesterday_ = 0;
    Seconds dayBefore_ = 0;
    std::string planner_;
    zoq::test::TempDir program_;
    CWendleProfile profile_ = makeWendleProfile();
    zoq::platform::ScriptedPrompter prompter_;
    zoq::platform::ScopedPrompter prompterInstalled_{prompter_};
};

TEST_F(AshlundTest, EachDayWithInkGetsOneEntryThatStartsTheViewer) {
    const std::vector<std::pair<Seconds, int>> days = {{dayBefore_, 1}, {yesterday_, 2}};
    run();
    {
        PlannerReader planner(planner_);
        ASSERT_TRUE(planner.open());
        for (const auto& [day, pad] : days) {
            const auto entries = planner.entriesAt("Planner", almTime(day));
            ASSERT_EQ(entries.size(), 1u) << day;
            ASSERT_EQ(entries[0].size(), 1u) << day;
            EXPECT_EQ(entries[0][0].path, kViewer);
            EXPECT_EQ(entries[0][0].parameters, wendle::linkArguments(pad, day));
            EXPECT_EQ(entries[0][0].description, std::string(kDefaultLinkLabel));
        }
    }
    EXPECT_TRUE(prompter_.requests().empty()) << prompter_.requests().front().text;

    // A second run finds the entries and adds nothing.
    run();
    PlannerReader planner(planner_);
    for (const auto& [day, pad] : days) {
        EXPECT_EQ(planner.entriesAt("Planner", almTime(day)).size(), 1u) << day;
    }
    EXPECT_TRUE(prompter_.requests().empty());
}

TEST_F(AshlundTest, EntryWithALinkOfAnotherNameGetsASecondEntry) {
    {
        PlannerReader planner(planner_);
        planner.insertDayEntry(yesterday_, "Minutes");
    }
    run();
    PlannerReader planner(planner_);
    const auto entries = planner.entriesAt("Planner", almTime(yesterday_));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0][0].description, "Minutes");
    ASSERT_EQ(entries[1].size(), 1u);
    EXPECT_EQ(entries[1][0].parameters, wendle::linkArguments(2, yesterday_));
}

TEST_F(AshlundTest, CalendarEntriesDuringInkGetOneActivityLink) {
    const Seconds midnight = yesterday_ - 1;
    {
        PlannerReader planner(planner_);
        // Around the ink, within the widened span, and far from it.
        planner.insertAppointment(midnight + 10 * kHour + 20 * kMinute, midnight + 11 * kHour,
                                  "Review");
        planner.insertAppointment(midnight + 15 * kHour, midnight + 16 * kHour, "Later");
    }
    run();
    run();
    PlannerReader planner(planner_);
    const auto review =
        planner.entriesAt("CALENDAR", almTime(midnight + 10 * kHour + 20 * kMinute));
    ASSERT_EQ(review.size(), 1u);
    ASSERT_EQ(review[0].size(), 1u);
    EXPECT_EQ(review[0][0].path, kViewer);
    // The link opens the pad where the widened span begins.
    EXPECT_EQ(review[0][0].parameters,
              wendle::linkArguments(2, midnight + 10 * kHour + 20 * kMinute - 30 * kMinute));
    const auto later = planner.entriesAt("CALENDAR", almTime(midnight + 15 * kHour));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_TRUE(later[0].empty());
    EXPECT_TRUE(prompter_.requests().empty()) << prompter_.requests().front().text;
}

TEST_F(AshlundTest, VersionFiveWithoutItsLibraryLeavesThePlannerUnserved) {
    registerPlanner("99.0", program_.path().string());
    run();
    PlannerReader planner(planner_);
    EXPECT_TRUE(planner.entriesAt("Planner", almTime(yesterday_)).empty());
    EXPECT_TRUE(fs::is_empty(program_.path()));
}

// The plug-in driven directly, over the library this program links.
class AshlundPluginTest : public testing::Test {
protected:
    void SetUp() override {
        planner_ = (home_.path() / "planner.al6").string();
        almback::makeStandardFile(planner_, 2);
        day_ = wendle::dayBounds(wendle::localTime(std::time(nullptr))).start;
        midnight_ = day_ - 1;
    }

    zoq::test::TempHome home_;
    std::string planner_;
    Seconds day_ = 0;  // 00:00:01, as the run's days start
    Seconds midnight_ = 0;
    zoq::platform::ScriptedPrompter prompter_;
    zoq::platform::ScopedPrompter prompterInstalled_{prompter_};
};

TEST_F(AshlundPluginTest, EntriesAreWalkedInOrderUntilOneStartsAfterTo) {
    {
        PlannerReader planner(planner_);
        for (const Seconds hour : {11, 9, 10}) {
            planner.insertAppointment(midnight_ + hour * kHour, midnight_ + hour * kHour + 1800,
                                      "Talk");
        }
        planner.insertAppointment(midnight_ + kDay + 9 * kHour, midnight_ + kDay + 10 * kHour,
                                  "Tomorrow");
    }
    CalendarPlugin plugin({"Ashlund.dll", kAlmFactoryName, kAlmReleaseName});
    ASSERT_TRUE(plugin.load({"Notes", "Open notes", "", planner_}));
    CCalendarApp& app = *plugin.app();
    long start = 0;
    long end = 0;
    const long to = static_cast<long>(day_ + kDay - 1);
    ASSERT_EQ(app.GetFirstEntry(static_cast<long>(day_), to, start, end), 1);
    EXPECT_EQ(start, midnight_ + 9 * kHour);
    EXPECT_EQ(end, midnight_ + 9 * kHour + 1800);
    for (const Seconds hour : {10, 11}) {
        ASSERT_EQ(app.GetNextEntry(static_cast<long>(day_), to, start, end), 1) << hour;
        EXPECT_EQ(start, midnight_ + hour * kHour);
    }
    // Tomorrow's entry ends the walk, and nothing is left to link.
    EXPECT_EQ(app.GetNextEntry(static_cast<long>(day_), to, start, end), 0);
    EXPECT_EQ(app.AddLink(0, kViewer, "/pad 1 /time 1"), 0);
    EXPECT_EQ(app.GetNextEntry(static_cast<long>(day_), to, start, end), 0);
    plugin.unload();
    EXPECT_TRUE(prompter_.requests().empty()) << prompter_.requests().front().text;
}

TEST_F(AshlundPluginTest, UnopenablePlannerIsNotServed) {
    CalendarPlugin plugin({"Ashlund.dll", kAlmFactoryName, kAlmReleaseName});
    EXPECT_FALSE(plugin.load({"Notes", "Open notes", "", (home_.path() / "none.al6").string()}));
    EXPECT_FALSE(plugin.load({"Notes", "Open notes", "", std::nullopt}));
}

TEST_F(AshlundPluginTest, AccessTextIsTheBackEndsSetting) {
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\Pellar\\Almanor\\Backend")
        .setString("AccessString", "zebra");
    CalendarPlugin plugin({"Ashlund.dll", kAlmFactoryName, kAlmReleaseName});
    EXPECT_TRUE(plugin.load({"Notes", "Open notes", "", planner_}));
}

TEST(AshlundBindingTest, EveryExportIsBoundThroughItsOrdinal) {
    const auto api = ashlund::AlmApi::bind(&AlmAPIProcByOrdinal);
    ASSERT_TRUE(api);
    EXPECT_EQ(api->init, &AlmAPIInit);
    EXPECT_EQ(api->term, &AlmAPITerm);
    EXPECT_EQ(api->fileOpen, &AlmAPIFileOpen);
    EXPECT_EQ(api->fileClose, &AlmAPIFileClose);
    EXPECT_EQ(api->sectionOpen, &AlmAPISectionOpen);
    EXPECT_EQ(api->sectionClose, &AlmAPISectionClose);
    EXPECT_EQ(api->recordOpen, &AlmAPIRecordOpen);
    EXPECT_EQ(api->recordClose, &AlmAPIRecordClose);
    EXPECT_EQ(api->fieldGet, &AlmAPIFieldGet);
    EXPECT_EQ(api->linkGetFirst, &AlmAPIRecordLinkGetFirst);
    EXPECT_EQ(api->linkGetNext, &AlmAPIRecordLinkGetNext);
    EXPECT_EQ(api->linkExists, &AlmAPIRecordLinkExists);
    EXPECT_EQ(api->plannerInsert, &AlmAPIPlannerInsert);
    EXPECT_EQ(api->createFileLink, &AlmAPICreateFileLink);
    EXPECT_EQ(api->findFirst, &AlmAPIRecordFindFirst);
    EXPECT_EQ(api->findNext, &AlmAPIRecordFindNext);
    EXPECT_EQ(api->fileRefreshAsk, &AlmAPIFileRefreshAsk);
    // The library this program links is among the global ones.
    EXPECT_TRUE(ashlund::AlmApi::bind());
    // A library that lacks one of them binds nothing.
    auto* lacksFindNext =
        +[](int ordinal) { return ordinal == 704 ? nullptr : AlmAPIProcByOrdinal(ordinal); };
    EXPECT_FALSE(ashlund::AlmApi::bind(lacksFindNext));
}

}  // namespace
