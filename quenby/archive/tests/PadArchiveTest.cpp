/*
 * Runs the pad archive through the Application against a seeded registry and real files. Most
 * cases seed records, load with archive(), append an upload built in memory, and then compare
 * three views of the result: the pad objects, the registry values and the events in an EventLog.
 * Editors and a command runner put into services_ stand in for the real ones where a test needs
 * fixed answers, and they have to be set before archive() loads. The last cases kill or starve the
 * writer and check what is left on disk.
 */
#include "quenby/archive/PadArchive.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/resource.h>

#include <csignal>

#include "lumcore/base/Exception.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/log/Log.h"
#include "platform/testing/FaultDriver.h"
#include "platform/testing/FileWait.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/archive/PadInfo.h"
#include "quenby/archive/PadTypes.h"
#include "quenby/archive/tests/ArchiveFixture.h"

using namespace zoq::platform::com;
using namespace quenby::test;
using Lumora::test::Upload;

namespace {

class PadArchiveTest : public ArchiveFixture {
protected:
    // Gives nullptr when the archive failed to load, while app_ still holds the Application.
    // Keeping app_ matters to the appends, which take their geometry from the Application that
    // holds the archive.
    std::shared_ptr<CPadArchive> archive() {
        app_ = start();
        std::shared_ptr<CPadArchive> archive;
        if (app_) {
            app_->get_Archive(&archive);
        }
        return archive;
    }
    // Numbers the files, so a later upload in the same test does not overwrite an earlier one.
    std::filesystem::path upload(const Upload& upload) {
        return writeFile(home_.path() / ("upload" + std::to_string(uploads_++) + ".qbu"),
                         upload.bytes());
    }

    std::shared_ptr<CApplication> app_;
    int uploads_ = 0;
};

// Records the archive's events as text.
struct EventLog : ArchiveEvents {
    void OnAddNewPad(const std::shared_ptr<CPadInfo>& pad) override { add("add", pad); }
    void OnAppendData(const std::shared_ptr<CPadInfo>& pad) override { add("append", pad); }
    void OnSetActivePad(const std::shared_ptr<CPadInfo>& pad) override { add("active", pad); }
    // Puts the event and the pad number into one string, such as "append1" or "add2", so a single
    // comparison covers the kinds, the pads and their order.
    void add(const char* what, const std::shared_ptr<CPadInfo>& pad) {
        lines.push_back(std::string(what) + std::to_string(pad->padNo()));
    }
    std::vector<std::string> lines;
};

TEST_F(PadArchiveTest, FreshRegistryCreatesPadOne) {
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    auto a = archive();
    ASSERT_TRUE(a);
    std::int32_t count = 0;
    a->get_Count(&count);
    EXPECT_EQ(count, 1);

    const reg::RegKey pad = archiveKey("Archive\\Pad1");
    EXPECT_EQ(pad.queryString("Name"), "Pad 1");
    const std::string path = pad.queryString("Path").value_or("");
    // The file name is a random (version 4) UUID: the third group starts with 4 and the fourth
    // with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(
        path,
        std::regex(archiveDir_.string() +
                   "/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.pad")))
        << path;
    // Loading only records the path; the file itself appears with the first append.
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto start = pad.queryDword("Start Time").value_or(0);
    EXPECT_GE(start, before);
    // A pad without ink ends when it starts, and IsEmpty answers 1 for it below.
    EXPECT_EQ(pad.queryDword("End Time"), start);
    EXPECT_EQ(pad.queryDword("Hidden"), 0u);
    EXPECT_EQ(archiveKey("Archive").queryDword("Pad Count"), 1u);
    EXPECT_EQ(archiveKey("Archive").queryDword("Active Pad"), 1u);

    std::shared_ptr<CPadInfo> active;
    ASSERT_EQ(a->get_ActivePad(&active), S_OK);
    EXPECT_EQ(active->padNo(), 1);
    std::int32_t empty = 0;
    active->IsEmpty(&empty);
    EXPECT_EQ(empty, 1);
}

TEST_F(PadArchiveTest, LoadFailures) {
    // No "Archive Dir": an empty archive cannot make its first pad.
    archiveKey().deleteValue("Archive Dir");
    EXPECT_FALSE(archive());
    // The Application still stands, without an archive.
    ASSERT_TRUE(app_);
    std::shared_ptr<CPadArchive> none;
    EXPECT_EQ(app_->get_Archive(&none), E_FAIL);

    archiveKey().setString("Archive Dir", archiveDir_.string());
    archiveKey("Archive").setDword("Pad Count", 3);
    seedPad(1, archiveDir_ / "a.pad", 10, 20);
    seedPad(3, archiveDir_ / "c.pad", 10, 20);
    // "Pad Count" says three but there is no Pad2 record, so the load fails as a whole and does
    // not settle for the two pads it could read.
    EXPECT_FALSE(archive());

    // Times missing without "Timestamp" fail too.
    seedPad(2, archiveDir_ / "b.pad", 10, 20);
    // Pad2 is complete by now except for this one value, so the missing time alone must make the
    // load fail.
    archiveKey("Archive\\Pad2").deleteValue("End Time");
    EXPECT_FALSE(archive());
}

// Answers fixed times, so the migration can be tested with a record whose pad file does not exist.
struct TimesEditor : PadFileEditor {
    std::pair<std::int64_t, std::int64_t> padTimes(const std::filesystem::path&) override {
        return {1000, 5000};
    }
};

TEST_F(PadArchiveTest, LoadsRecordsAndMigratesTimestampOnes) {
    services_->editor = std::make_shared<TimesEditor>();
    archiveKey("Archive").setDword("Pad Count", 2);
    seedPad(1, archiveDir_ / "a.pad", 10, 20);
    seedPad(2, archiveDir_ / "b.pad", 30, 30);
    archiveKey("Archive\\Pad1").setDword("Hidden", 1);
    reg::RegKey old = archiveKey("Archive\\Pad2");
    // The start time of 30 stays in the record, yet both times are expected from the editor: 30
    // becomes 1000 and the missing end becomes 5000.
    old.deleteValue("End Time");
    old.setDword("Timestamp", 1);

    auto a = archive();
    ASSERT_TRUE(a);
    EXPECT_EQ(old.queryDword("Start Time"), 1000u);
    EXPECT_EQ(old.queryDword("End Time"), 5000u);
    // "Active Pad" missing: the last pad, written back.
    EXPECT_EQ(archiveKey("Archive").queryDword("Active Pad"), 2u);

    std::shared_ptr<CPadInfo> pad;
    ASSERT_EQ(a->get_Item(Variant::fromI4(1), &pad), S_OK);
    // Starts at the opposite of the expected answer, so a getter that wrote nothing would be
    // noticed.
    std::int32_t visible = 1;
    pad->get_Visible(&visible);
    EXPECT_EQ(visible, 0);
    ASSERT_EQ(a->get_Item(Variant::fromI2(2), &pad), S_OK);
    pad->get_Visible(&visible);
    EXPECT_EQ(visible, 1);
    std::int64_t end = 0;
    pad->get_EndTime(&end);
    EXPECT_EQ(end, 5000);
    // A position past the two pads and an index of the wrong kind fail with different codes, so a
    // client can tell them apart.
    EXPECT_EQ(a->get_Item(Variant::fromI4(3), &pad), E_FAIL);
    EXPECT_EQ(a->get_Item(Variant::other(VT_BSTR), &pad), E_INVALIDARG);
}

TEST_F(PadArchiveTest, TimestampRecordsTakeTheirTimesFromThePadFile) {
    const auto file = archiveDir_ / "old.pad";
    Upload u = Lumora::test::standardHead();
    u.page(1, 5000).stroke(5001).stroke(5600);
    Lumora::test::RecordingHandler handler;
    PadFileEditor editor;
    editor.append(file, upload(u), {}, handler);
    const auto [start, end] = editor.padTimes(file);
    // The page opens at 5000 but the first stroke comes at 5001, and the pad's start is that of
    // the stroke.
    ASSERT_EQ(start, 5001);
    archiveKey("Archive").setDword("Pad Count", 1);
    reg::RegKey old = archiveKey("Archive\\Pad1");
    old.setString("Name", "Pad 1");
    old.setString("Path", file.string());
    // Text here and a DWORD in the migration test above: the record is migrated either way, so the
    // value's type must not matter.
    old.setString("Timestamp", "x");
    auto a = archive();
    ASSERT_TRUE(a);
    EXPECT_EQ(old.queryDword("Start Time"), 5001u);
    EXPECT_EQ(old.queryDword("End Time"), static_cast<reg::DWORD>(end));
}

TEST_F(PadArchiveTest, AppSpecificDataPathStaysInside) {
    auto a = archive();
    ASSERT_TRUE(a);
    std::string path;
    EXPECT_EQ(a->GetAppSpecificDataPath("MyApp", &path), S_OK);
    EXPECT_EQ(path, archiveDir_.string() + "/app-data/MyApp");
    EXPECT_EQ(a->GetAppSpecificDataPath("", &path), S_OK);
    EXPECT_EQ(path, archiveDir_.string() + "/app-data/");
    // Only a single plain name is accepted. "a/b" would stay below the folder and is still
    // refused, and "/etc" must not replace the folder as an absolute path does when
    // std::filesystem joins it.
    for (const char* bad : {"..", "../x", "a/b", "/etc"}) {
        EXPECT_EQ(a->GetAppSpecificDataPath(bad, &path), E_INVALIDARG) << bad;
    }
    EXPECT_EQ(a->GetAppSpecificDataPath("x", nullptr), E_POINTER);
}

// An upload with one stroke on page 5 at 86001 and then `events` picks of "Fax", one second apart
// from 86400 on. With 0 it holds ink only. These times lie far before any pad that starts now,
// which the end time checks below depend on.
Upload faxUpload(int events) {
    Upload u = Lumora::test::standardHead();
    // standardHead's left menu has only "Alice"; add "Fax" as item 2.
    u.menuList(false, {{1, "Alice"}, {2, "Fax"}});
    u.page(5, 86000).stroke(86001);
    for (int i = 0; i < events; ++i) {
        u.leftItem(2, 86400 + i);
    }
    return u;
}

TEST_F(PadArchiveTest, ActivePadNamingNoPadStillLoads) {
    archiveKey("Archive").setDword("Pad Count", 2);
    seedPad(1, archiveDir_ / "a.pad", 10, 20);
    seedPad(2, archiveDir_ / "b.pad", 30, 40);
    // A number that matches no pad falls back to the first pad, unlike a missing "Active Pad",
    // which gives the last one.
    archiveKey("Archive").setDword("Active Pad", 7);
    auto a = archive();
    ASSERT_TRUE(a);
    // The number is refused, so uploads go to the first pad.
    std::shared_ptr<CPadInfo> active;
    ASSERT_EQ(a->get_ActivePad(&active), S_OK);
    EXPECT_EQ(active->padNo(), 1);
    EXPECT_EQ(a->AppendUploadToPad(upload(faxUpload(0))), 0);
    EXPECT_TRUE(std::filesystem::exists(archiveDir_ / "a.pad"));
}

TEST_F(PadArchiveTest, FirstAppendCreatesThePadFileAndMovesTheEnd) {
    auto a = archive();
    ASSERT_TRUE(a);
    auto log = std::make_shared<EventLog>();
    a->Advise(log);
    std::shared_ptr<CPadInfo> pad;
    a->get_ActivePad(&pad);
    // Taken after loading, so that only broadcasts caused by the append are counted.
    const int before = broadcasts_;

    EXPECT_EQ(a->AppendUploadToPad(upload(faxUpload(0))), 0);
    EXPECT_TRUE(std::filesystem::exists(pad->fileName()));
    std::int64_t end = 0;
    pad->get_EndTime(&end);
    // The pad began now and the upload's clock lies in 1970; the pad holding
    // the ink is still not empty.
    std::int64_t start = 0;
    pad->get_StartTime(&start);
    // The stroke's 86001 lies before the start, so it cannot serve as the end; one second past the
    // start keeps the two apart.
    EXPECT_EQ(end, start + 1);
    EXPECT_EQ(archiveKey("Archive\\Pad1").queryDword("End Time"), static_cast<reg::DWORD>(end));
    std::int32_t empty = 1;
    pad->IsEmpty(&empty);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(log->lines, std::vector<std::string>{"append1"});
    EXPECT_EQ(broadcasts_, before + 1);
}

// Keeps the geometry of every append and writes nothing.
struct GeometryEditor : PadFileEditor {
    // Never opens its paths, which is why the test below can pass "u1" and the like without such
    // files.
    std::int64_t append(const std::filesystem::path&, const std::filesystem::path&,
                        const PadGeometry& geometry,
                        Lumora::IndexedDeviceFileWriter::AppendHandler&) override {
        geometries.push_back(geometry);
        return 0;
    }
    std::vector<PadGeometry> geometries;
};

// The writer gets the current pad type of the Application holding the archive,
// as it is at each append; an archive that no Application holds gets zeros.
TEST_F(PadArchiveTest, AppendsTakeTheCurrentPadTypesGeometry) {
    auto editor = std::make_shared<GeometryEditor>();
    services_->editor = editor;
    auto a = archive();
    ASSERT_TRUE(a);
    std::shared_ptr<CPadTypes> types;
    ASSERT_EQ(app_->get_PadTypes(&types), S_OK);
    a->AppendUploadToPad("u1");
    ASSERT_EQ(types->put_CurrentType("A4"), S_OK);
    a->AppendUploadToPad("u2");
    // Both references to the Application have to go, this one and the current one; the local `a`
    // keeps the archive itself alive for the third append.
    app_.reset();
    CApplication::ClearCurrent();
    a->AppendUploadToPad("u3");

    ASSERT_EQ(editor->geometries.size(), 3u);
    const PadGeometry& letter = editor->geometries[0];
    // The registry holds hundredths of a centimetre and the writer gets centimetres: 2159 becomes
    // 21.59 and, for A4, 2970 becomes 29.7.
    EXPECT_FLOAT_EQ(letter.width, 21.59f);
    EXPECT_FLOAT_EQ(letter.height, 27.94f);
    EXPECT_EQ(letter.xAdjust, 3);
    EXPECT_EQ(letter.yAdjust, 4);
    EXPECT_FLOAT_EQ(editor->geometries[1].width, 21.0f);
    EXPECT_FLOAT_EQ(editor->geometries[1].height, 29.7f);
    const PadGeometry& none = editor->geometries[2];
    EXPECT_EQ(none.width, 0.0f);
    EXPECT_EQ(none.xAdjust, 0);
}

TEST_F(PadArchiveTest, NewPadEventMakesTheNextPadActive) {
    auto a = archive();
    ASSERT_TRUE(a);
    auto log = std::make_shared<EventLog>();
    a->Advise(log);
    Upload u = faxUpload(0);
    u.timeEvent(90000);
    EXPECT_EQ(a->AppendUploadToPad(upload(u)), 0);
    // The ink before the time event goes to pad 1 first; only then is pad 2 added, and it is
    // announced before it becomes active.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"append1", "add2", "active2"}));

    std::shared_ptr<CPadInfo> active;
    ASSERT_EQ(a->get_ActivePad(&active), S_OK);
    EXPECT_EQ(active->padNo(), 2);
    std::int64_t start = 0;
    std::int64_t end = 0;
    active->get_StartTime(&start);
    active->get_EndTime(&end);
    // The new pad starts at the event's own time and not at the current time, and with its end
    // equal to its start it is still empty.
    EXPECT_EQ(start, 90000);
    EXPECT_EQ(end, 90000);
    EXPECT_EQ(archiveKey("Archive").queryDword("Pad Count"), 2u);
    EXPECT_EQ(archiveKey("Archive").queryDword("Active Pad"), 2u);

    // The next upload goes to pad 2 and moves its end.
    EXPECT_EQ(a->AppendUploadToPad(upload(faxUpload(0))), 0);
    EXPECT_TRUE(std::filesystem::exists(active->fileName()));
    active->get_EndTime(&end);
    // The ink (at 86001) predates the pad, which is still no longer empty.
    EXPECT_EQ(end, 90001);
    std::int32_t empty = 1;
    active->IsEmpty(&empty);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(archiveKey("Archive\\Pad2").queryDword("End Time"), 90001u);
}

TEST_F(PadArchiveTest, EventCommandsRunInUploadOrder) {
    archiveKey("Archive").setDword("Pad Count", 3);
    for (int n = 1; n <= 3; ++n) {
        seedPad(n, archiveDir_ / ("p" + std::to_string(n) + ".pad"), 10, 10);
    }
    archiveKey("Archive").setDword("Active Pad", 3);
    // The quotes keep the path with the space in one piece, so it arrives as a single first
    // argument with "-q" as the second.
    archiveKey("Events").setString("Fax", "\"/opt/my tools/fax\" -q");
    archiveKey("Events").setString("Alice", "");
    std::vector<std::vector<std::string>> runs;
    services_->runCommand = [&](const std::vector<std::string>& argv) {
        runs.push_back(argv);
        // True for the first run only. The failed second start shows up as the 1 that the append
        // returns, and it does not undo the first.
        return runs.size() == 1;  // the second start fails
    };
    auto a = archive();
    ASSERT_TRUE(a);
    Upload u = faxUpload(2);
    u.leftItem(1, 86500);  // Alice: empty command, nothing runs
    EXPECT_EQ(a->AppendUploadToPad(upload(u)), 1);
    // The command's own words are followed by the number of the active pad (3), 4 for the upload's
    // page 5, and the time of the event. The order of the runs is that of the events in the
    // upload.
    const std::vector<std::vector<std::string>> expected{
        {"/opt/my tools/fax", "-q", "3", "4", "86400"},
        {"/opt/my tools/fax", "-q", "3", "4", "86401"}};
    EXPECT_EQ(runs, expected);
}

TEST_F(PadArchiveTest, EventCommandStartsAProcessWithArguments) {
    const std::filesystem::path out = home_.path() / "args.txt";
    // Has to be set before the append, because the started program inherits the environment and
    // finds its output file there.
    zoq::test::ScopedEnv env("RECORD_ARGS_OUT", out.string());
    // The test environment must name the helper program in RECORD_ARGS; without it the test fails
    // here and is not skipped.
    const char* recorder = std::getenv("RECORD_ARGS");
    ASSERT_NE(recorder, nullptr);
    const std::string command = recorder;
    archiveKey("Events").setString("Fax", command);
    auto a = archive();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->AppendUploadToPad(upload(faxUpload(1))), 0);
    // The command runs as a process of its own and may finish after the append has returned, hence
    // the wait of up to two seconds.
    const std::string text = zoq::test::waitForFileText(out, std::chrono::seconds(2));
    EXPECT_EQ(text.substr(0, text.find('\n')), command + "|1|4|86400");
}

TEST_F(PadArchiveTest, FormatProblemsAndAMissingPadAreReported) {
    auto a = archive();
    ASSERT_TRUE(a);
    Upload bad = faxUpload(0);
    bad.page(0, 86100);  // no such page: reported, the rest is stored
    // The result counts the one problem, and 0 would mean that everything was stored.
    EXPECT_EQ(a->AppendUploadToPad(upload(bad)), 1);

    // Built directly and never loaded, so it has no pad that could take the upload.
    CPadArchive empty(services_);
    EXPECT_EQ(empty.AppendUploadToPad(upload(faxUpload(0))), E_FAIL);
}

TEST_F(PadArchiveTest, AnUploadThatCannotBeReadIsNotReportedAsStored) {
    auto a = archive();
    ASSERT_TRUE(a);
    auto log = std::make_shared<EventLog>();
    a->Advise(log);
    std::shared_ptr<CPadInfo> pad;
    a->get_ActivePad(&pad);
    // An unreadable upload throws and gives no result code, so the caller cannot mistake it for a
    // stored one. The checks after it make sure that no pad file was begun and no event sent.
    EXPECT_THROW(a->AppendUploadToPad((home_.path() / "gone.qbu").string()), Lumora::IOException);
    EXPECT_FALSE(std::filesystem::exists(pad->fileName()));
    EXPECT_TRUE(log->lines.empty());
}

// A damaged active pad is reported to the caller and in the log; neither
// the pad nor the upload is touched, and appends work again once the pad
// reads whole.
TEST_F(PadArchiveTest, ADamagedActivePadRefusesUploadsAndKeepsThemAll) {
    auto a = archive();
    ASSERT_TRUE(a);
    std::shared_ptr<CPadInfo> pad;
    a->get_ActivePad(&pad);
    ASSERT_EQ(a->AppendUploadToPad(upload(faxUpload(0))), 0);
    const std::filesystem::path padFile = pad->fileName();
    const std::string whole = zoq::test::readFile(padFile);
    // Advised only after the first, good append, so the log must stay empty through all the
    // damaged cases.
    auto log = std::make_shared<EventLog>();
    a->Advise(log);
    const int broadcasts = broadcasts_;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // An existing file of zero bytes counts as damaged too, whereas a pad file that does not exist
    // is simply created by the first append.
    const Case cases[] = {
        {"truncated", whole.substr(0, whole.size() - 20)},
        {"header overwritten", std::string(4, '\0') + whole.substr(4)},
        {"emptied", ""},
    };
    for (const Case& c : cases) {
        writeFile(padFile, c.bytes);
        const std::filesystem::path kept = upload(faxUpload(1));
        const std::string keptBytes = zoq::test::readFile(kept);
        zoq::platform::log::Capture captured;
        // The append and all three edits have to refuse with the same code, and each check names
        // its case because the loop runs them all.
        EXPECT_EQ(a->AppendUploadToPad(kept.string()), kPadDamaged) << c.name;
        EXPECT_EQ(pad->InsertPageEvent(0, 0, 1, 0), kPadDamaged) << c.name;
        EXPECT_EQ(pad->HideInk(4, Variant::fromI4Array({0})), kPadDamaged) << c.name;
        EXPECT_EQ(pad->MoveInk(4, 0, 1, 5), kPadDamaged) << c.name;
        EXPECT_EQ(zoq::test::readFile(padFile), c.bytes) << c.name;
        EXPECT_EQ(zoq::test::readFile(kept), keptBytes) << c.name;
        EXPECT_NE(captured.text().find("is damaged"), std::string::npos) << c.name;
    }
    EXPECT_TRUE(log->lines.empty());
    EXPECT_EQ(broadcasts_, broadcasts);

    // Putting the old bytes back is enough: the same archive object accepts the next upload
    // without a reload, so the damage must not be remembered.
    writeFile(padFile, whole);
    EXPECT_EQ(a->AppendUploadToPad(upload(faxUpload(1))), 0);
    EXPECT_EQ(log->lines, std::vector<std::string>{"append1"});
}

// One damaged pad of the older record layout costs neither the archive nor
// its record.
TEST_F(PadArchiveTest, ADamagedPadOfAnOldRecordStillLoads) {
    // The explicit length of 8 keeps the zero bytes, at which a plain C string would end.
    const auto file = writeFile(archiveDir_ / "old.pad", std::string("Pad\0\0\0\x7f\0", 8));
    archiveKey("Archive").setDword("Pad Count", 1);
    reg::RegKey old = archiveKey("Archive\\Pad1");
    old.setString("Name", "Pad 1");
    old.setString("Path", file.string());
    old.setString("Timestamp", "x");
    zoq::platform::log::Capture captured;
    auto a = archive();
    ASSERT_TRUE(a);
    // The times could not be read from the file, so none are written and the record stays as it
    // was.
    EXPECT_FALSE(old.queryDword("Start Time"));
    EXPECT_FALSE(old.queryDword("End Time"));
    EXPECT_NE(captured.text().find("is damaged"), std::string::npos);
}

// A new pad is there whole (its header at least) or not at all, whether its
// writer is killed at any step or the disk fills before the header is down.
TEST_F(PadArchiveTest, ANewPadAppearsWholeOrNotAtAll) {
    Upload u = Lumora::test::standardHead();
    u.page(1, 5000).stroke(5001);
    const auto file = upload(u);
    // A missing file passes; one that exists needs at least 8 bytes and must begin with the four
    // bytes "Pad" and zero. Ink after the header is not checked, so a pad with only its header
    // counts as whole.
    const auto wholeOrAbsent = [](const std::filesystem::path& pad) {
        if (!std::filesystem::exists(pad)) {
            return true;
        }
        const std::string bytes = zoq::test::readFile(pad);
        return bytes.size() >= 8 && bytes.compare(0, 4, std::string("Pad\0", 4)) == 0;
    };
    const auto append = [&](const std::filesystem::path& pad) {
        Lumora::test::RecordingHandler handler;
        PadFileEditor().append(pad, file, {}, handler);
    };

    // Each run appends to a pad of its own.
    int run = 0;
    // A function and not a fixed path, so that it follows `run` and names the current run's pad
    // each time it is called.
    const auto killed = [&] { return archiveDir_ / ("killed" + std::to_string(run) + ".pad"); };
    // The first function moves on to a new pad name, the second does the append that is to be
    // interrupted, and the third looks at what was left and appends again, which must work whether
    // or not the pad came into being.
    zoq::test::runWithFaults({[&] { ++run; }, [&] { append(killed()); },
                              [&](const zoq::test::FaultRun&) {
                                  EXPECT_TRUE(wholeOrAbsent(killed()));
                                  EXPECT_NO_THROW(append(killed()));
                              }},
                             zoq::test::kCrashes);

    // Each limit is below the 8 bytes that wholeOrAbsent asks for, so the header cannot be written
    // in full. With 4, just its first four bytes would fit.
    for (const rlim_t room : {0, 3, 4, 7}) {
        const auto pad = archiveDir_ / ("full" + std::to_string(room) + ".pad");
        zoq::test::crashAtStep(-1, [&] {
            // By default this signal ends the process when a write passes the size limit. Ignored,
            // it lets the write fail with an error instead, as on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{room, room};
            setrlimit(RLIMIT_FSIZE, &limit);
            append(pad);
        });
        EXPECT_TRUE(wholeOrAbsent(pad)) << room << " bytes of room";
        // This append to the same path needs the normal limits, so the limit set in the callback
        // must not reach the process the test runs in.
        EXPECT_NO_THROW(append(pad)) << room << " bytes of room";
    }
}

TEST_F(PadArchiveTest, LoadingSweepsNewPadsLeftByKilledWriters) {
    const auto stale = archiveDir_ / ".old.pad.tmp-0123456789ab";
    const auto other = archiveDir_ / "notes.txt";
    writeFile(stale, "Pad");
    writeFile(other, "kept");
    // Dated two hours back so that it passes for the leftover of a dead writer and not for a file
    // still being written.
    std::filesystem::last_write_time(
        stale, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    ASSERT_TRUE(archive());
    EXPECT_FALSE(std::filesystem::exists(stale));
    // The sweep goes by the shape of the name, and other files in the archive folder must survive
    // it.
    EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
