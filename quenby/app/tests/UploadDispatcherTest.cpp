/*
 * Checks how an upload goes to the archive, to applications or to a prompt by the ink types it
 * names, and how work left by an earlier run is finished from record files. The fixture hands the
 * dispatcher lambdas in place of its services; the append and start lambdas log their calls and
 * answer from members, so a test sets the members, dispatches, then compares the logs. Uploads and
 * records are real files in a temporary home. Each dispatcher() call builds a new object, which
 * lets a test play a later start of the program; the later tests write the files a cut run leaves
 * and then call DispatchKeptUploads.
 */
#include "quenby/app/UploadDispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/TempDir.h"
#include "quenby/app/tests/FakeInkType.h"

namespace {

namespace fs = std::filesystem;
using glyphon::Variant;
using quenby::testing::FakeApplication;
using quenby::testing::FakeInkType;
using quenby::testing::FakeInkTypes;
using Args = std::vector<std::string>;

void loadResources() {
    static const auto resources = std::make_shared<const zoq::platform::ResourceLibrary>(
        zoq::platform::ResourceLibrary::load("QuenbyRes"));
    zoq::platform::setCurrentResources(resources);
}

// An upload whose pages use right-menu items of the given types, in order.
std::string uploadOf(const std::vector<std::string>& types) {
    // The menu is a count byte, then for each type an index byte, the padded type name and a
    // padded label. For {"A", "B"} it begins with 2, then item 1 with "A" and item 2 with "B", and
    // the page table is {1, 2}.
    Lumora::test::Upload upload;
    upload.start3();
    std::vector<std::uint8_t> table;
    std::string menu(1, static_cast<char>(types.size()));
    for (std::size_t i = 0; i < types.size(); ++i) {
        // The table entry and the menu's index byte must be the same number, counted from 1, or
        // the page would not lead to the type.
        table.push_back(static_cast<std::uint8_t>(i + 1));
        menu.push_back(static_cast<char>(i + 1));
        menu +=
            Lumora::test::Upload::padded(types[i], 8) + Lumora::test::Upload::padded("Name", 16);
    }
    upload.pageTable(table);
    // With no types the menu event is left out, instead of being sent with a count of zero.
    if (!types.empty()) {
        upload.event(78, menu, 1);
    }
    return upload.bytes();
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns each view call into one log line, so that a test compares the order of calls along with
// their content. The two calls that carry a file also add it to files_, which can therefore be
// shorter than log_.
class RecordingView : public DispatchView {
public:
    void showMessage(const std::string& text, bool warning) override {
        log_.push_back((warning ? "warning " : "error ") + text);
    }
    void showSystemError(std::int64_t code) override {
        log_.push_back("system " + std::to_string(code));
    }
    void showLaunchPrompt(std::shared_ptr<glyphon::IInkType>, const std::string& file) override {
        log_.push_back("prompt");
        files_.push_back(file);
    }
    void showUnknownInk(const std::string& typeName, const std::string& file) override {
        log_.push_back("unknown " + typeName);
        files_.push_back(file);
    }

    std::vector<std::string> log_;
    std::vector<std::string> files_;
};

// A nullopt makes addType leave the attribute out of the fake type, which differs from 0: a stored
// 0 is a setting that can be read and is off.
struct TypeSetup {
    std::string name;
    std::optional<int> prompt;   // nullopt: unreadable
    std::optional<int> archive;  // nullopt: unreadable
    std::string commandLine;     // the default application's; empty: none
};

class UploadDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { loadResources(); }

    void addType(const TypeSetup& setup) {
        auto type = std::make_shared<FakeInkType>(
            std::vector<std::pair<std::string, std::string>>{}, 0, setup.name);
        type->name_ = setup.name;
        // Tests whether the optional holds a value, not the value itself, so a prompt of 0 is
        // stored too.
        if (setup.prompt) {
            type->attributes_[kPromptLaunchAttribute] = Variant(*setup.prompt);
        }
        if (setup.archive) {
            type->attributes_[kAddToArchiveAttribute] = Variant(*setup.archive);
        }
        if (!setup.commandLine.empty()) {
            type->apps_.push_back(
                std::make_shared<quenby::testing::FakeAppInfo>("App", setup.commandLine));
            // Selects the one application pushed just above.
            type->default_ = 1;
        }
        types_->types_.push_back(type);
    }

    // Writes the same file name at each call, so a loop over cases gets its upload back after a
    // case in which the dispatcher removed it. The folder is the one under home_, even when a test
    // has pointed uploads_ elsewhere.
    fs::path writeUpload(const std::vector<std::string>& types) {
        fs::path path = home_.path() / "Uploads" / "ink-XII1826-064700.qbu";
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << uploadOf(types);
        return path;
    }

    // The lambdas capture the fixture and read its members when they are called, so a test may
    // change appendResult_ or startError_ between dispatches. The view is the fixture's too, so
    // the log runs on over several dispatchers.
    UploadDispatcher dispatcher() {
        DispatchServices services;
        services.glyphon = [this]() -> std::shared_ptr<glyphon::IApplication> {
            if (!glyphonAvailable_) {
                return nullptr;
            }
            return std::make_shared<FakeApplication>(types_);
        };
        services.appendToArchive = [this](const std::string& file) -> std::optional<std::int32_t> {
            // Logged before the throw and before the result, so appended_ counts attempts,
            // including those that fail.
            appended_.push_back(file);
            if (appendThrows_) {
                throw std::runtime_error("cannot read the upload");
            }
            return appendResult_;
        };
        services.start = [this](const Args& argv, int* error) {
            // Logged whether or not the start succeeds: started_ holds attempts, and a refused
            // start shows up as an entry.
            started_.push_back(argv);
            *error = startError_;
            return startError_ == 0;
        };
        services.uploadsFolder = [this] { return uploads_; };
        services.activePadFile = [this] { return pad_.string(); };
        return UploadDispatcher(view_, services);
    }

    zoq::test::TempHome home_;
    // Needs home_ to be constructed first, as does pad_ below.
    fs::path uploads_ = home_.path() / "Uploads";
    fs::path pad_ = home_.path() / "active.pad";
    std::shared_ptr<FakeInkTypes> types_ = std::make_shared<FakeInkTypes>();
    RecordingView view_;
    std::vector<std::string> appended_;
    std::vector<Args> started_;
    std::optional<std::int32_t> appendResult_ = 0;
    bool appendThrows_ = false;
    bool glyphonAvailable_ = true;
    int startError_ = 0;
};

TEST_F(UploadDispatcherTest, EveryTypeButTheLastGetsItsOwnCopy) {
    for (const char* name : {"A", "B", "C"}) {
        addType({name, 1, 0, ""});
    }
    const fs::path upload = writeUpload({"A", "B", "C"});
    const std::string content = contentOf(upload);

    dispatcher().DispatchUpload(upload.string());

    EXPECT_EQ(view_.log_, (std::vector<std::string>{"prompt", "prompt", "prompt"}));
    // Stops the test here when the count is wrong, since the indexing below would read past the
    // end.
    ASSERT_EQ(view_.files_.size(), 3u);
    EXPECT_NE(view_.files_[0], view_.files_[1]);
    EXPECT_NE(view_.files_[0], upload.string());
    EXPECT_NE(view_.files_[1], upload.string());
    // The last type takes the upload itself. With A, B and C that makes two new files and the
    // original, three different names in all.
    EXPECT_EQ(view_.files_[2], upload.string());
    for (const std::string& file : view_.files_) {
        EXPECT_EQ(fs::path(file).parent_path(), uploads_);
        EXPECT_EQ(fs::path(file).extension(), ".qbu");
        EXPECT_EQ(contentOf(file), content) << file;
    }
}

TEST_F(UploadDispatcherTest, EachTypeIsHandledAsItsSettingsSay) {
    // `kept` tells whether the upload is still on disk after the dispatch, and `started` holds the
    // full argument lists handed to the start service.
    struct Case {
        const char* name;
        TypeSetup type;
        bool appended;
        bool kept;
        std::vector<Args> started;
        std::vector<std::string> log;
    };
    // Must be the path writeUpload returns, because it is expected as the argument that replaces
    // %1.
    const std::string file = (uploads_ / "ink-XII1826-064700.qbu").string();
    // The upload is removed in the four rows where the archive is its sole taker; an application,
    // a prompt or the unknown-ink dialog still needs the file. The line "/opt/ink/viewer -open %1"
    // starts /opt/ink/viewer with /Upload put in front of its own arguments, then -open, then the
    // path. The row with -1 stands for a COM boolean true, so the setting must not be compared
    // with 1.
    const std::vector<Case> cases = {
        {"archive only", {"Notebook", 0, 1, ""}, true, false, {}, {}},
        {"settings unreadable: archive",
         {"Notebook", std::nullopt, std::nullopt, ""},
         true,
         false,
         {},
         {}},
        {"archive and application",
         {"Notebook", 0, 1, "/opt/ink/viewer -open %1"},
         true,
         true,
         {{"/opt/ink/viewer", "/Upload", "-open", file}},
         {}},
        {"name compared ignoring case", {"NOTEBOOK", 0, 1, ""}, true, false, {}, {}},
        {"a boolean true is on", {"Notebook", 0, -1, ""}, true, false, {}, {}},
        {"prompt with an application",
         {"Notebook", 1, 0, "/opt/ink/viewer"},
         false,
         true,
         {},
         {"prompt"}},
        {"neither application nor archive", {"Notebook", 0, 0, ""}, false, true, {}, {"prompt"}},
        {"not registered", {"Memo", 0, 1, ""}, false, true, {}, {"unknown Notebook"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // addType appends, so without this the Notebook of an earlier case would still be
        // registered in the "not registered" row.
        types_->types_.clear();
        appended_.clear();
        started_.clear();
        view_.log_.clear();
        addType(c.type);
        const fs::path upload = writeUpload({"Notebook"});

        dispatcher().DispatchUpload(upload.string());

        EXPECT_EQ(!appended_.empty(), c.appended);
        EXPECT_EQ(fs::exists(upload), c.kept);
        EXPECT_EQ(started_, c.started);
        EXPECT_EQ(view_.log_, c.log);
    }
}

TEST_F(UploadDispatcherTest, StartFailuresNameTheCommandLine) {
    struct Case {
        const char* commandLine;
        int error;
        bool attempted;
        std::string errorLine;
    };
    // The last two lines hold no program name: one begins with an empty quoted word, the other is
    // a lone quote. They must not reach the start service, so no attempt is logged and the reason
    // shown is not a system error text.
    const std::vector<Case> cases = {
        {"/opt/ink/missing %1", ENOENT, true, "\nNo such file or directory"},
        {"\"\" %1", 0, false, "\nThe command line names no program to start."},
        {"\"", 0, false, "\nThe command line names no program to start."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        types_->types_.clear();
        started_.clear();
        view_.log_.clear();
        startError_ = c.error;
        // Prompt and archive are both off, so starting the application is the one thing left to do
        // with the upload.
        addType({"Notebook", 0, 0, c.commandLine});
        const fs::path upload = writeUpload({"Notebook"});

        dispatcher().DispatchUpload(upload.string());

        EXPECT_EQ(started_.size(), c.attempted ? 1u : 0u);
        // The command line is quoted as it was configured, with %1 not replaced: the first case
        // reads "/opt/ink/missing %1" and then the system's reason on a line of its own.
        const std::string text = "warning The application could not be started:\n" +
                                 std::string(c.commandLine) + c.errorLine;
        EXPECT_EQ(view_.log_, std::vector<std::string>{text});
        EXPECT_TRUE(fs::exists(upload));
    }
}

TEST_F(UploadDispatcherTest, UnreadableUploadsAndFailedAppendsShowNoInkAndKeepTheFile) {
    // The word "error" is the tag RecordingView puts before a message that is not a warning; the
    // message itself begins after it.
    const std::string prefix = "error The upload ";
    const std::string suffix = " holds no ink this program can read.";
    addType({"Notebook", 0, 1, ""});

    // A right-menu list before any page table: no page uses an item.
    Lumora::test::Upload listFirst;
    // Differs from uploadOf in its order: the menu event comes before the page table, although the
    // table then names item 1.
    listFirst.start3()
        .event(78,
               std::string(1, '\1') + '\1' + Lumora::test::Upload::padded("Memo", 8) +
                   Lumora::test::Upload::padded("Name", 16),
               1)
        .pageTable({1});
    const std::string noTypes = listFirst.bytes();

    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // nullopt: an upload of type Notebook
        std::optional<std::int32_t> appendResult;
        bool appendThrows;
        std::string extra;
    };
    // The garbage string is 7 letters and four 0xff bytes, hence the length 11. An append that
    // answers 1 is no COM failure code, yet it is reported like one, without a system text; the
    // failing code adds the text for E_FAIL; a throw from the append is caught and reported in the
    // plain form.
    const std::vector<Case> cases = {
        {"no types", noTypes, 0, false, ""},
        {"not an upload", std::string("garbage\xff\xff\xff\xff", 11), 0, false, ""},
        {"append answers 1", std::nullopt, 1, false, ""},
        {"append fails", std::nullopt, static_cast<std::int32_t>(0x80004005), false,
         "\n\n" + zoq::platform::com::hresultMessage(glyphon::E_FAIL)},
        {"append throws", std::nullopt, 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_.log_.clear();
        appendResult_ = c.appendResult;
        appendThrows_ = c.appendThrows;
        const fs::path upload = writeUpload({"Notebook"});
        if (c.bytes) {
            // Replaces the well-formed upload just written, under the same name.
            std::ofstream(upload, std::ios::binary | std::ios::trunc) << *c.bytes;
        }

        dispatcher().DispatchUpload(upload.string());

        std::string expected = prefix;
        expected.append(upload.string()).append(suffix).append(c.extra);
        EXPECT_EQ(view_.log_, std::vector<std::string>{expected});
        EXPECT_TRUE(fs::exists(upload));
    }
}

// A has B after it and so needs a copy. When the copy fails, the system error is the sole line in
// the log: neither type gets its prompt, and B does not go on with the original.
TEST_F(UploadDispatcherTest, AFailedCopyStopsTheLaterTypes) {
    addType({"A", 1, 0, ""});
    addType({"B", 1, 0, ""});
    const fs::path upload = writeUpload({"A", "B"});
    // The uploads folder cannot be made: a file stands in its way.
    uploads_ = home_.path() / "blocked" / "Uploads";
    std::ofstream(home_.path() / "blocked") << "x";

    dispatcher().DispatchUpload(upload.string());

    ASSERT_EQ(view_.log_.size(), 1u);
    // rfind with position 0 asks whether the text starts with "system ". The code itself depends
    // on the platform, so the test asks no more than that it is not 0.
    EXPECT_EQ(view_.log_[0].rfind("system ", 0), 0u);
    EXPECT_NE(view_.log_[0], "system 0");
}

TEST_F(UploadDispatcherTest, WithoutGlyphonEachTypeShowsTheErrorAndTheNextGoesOn) {
    glyphonAvailable_ = false;
    const fs::path upload = writeUpload({"A", "B"});

    dispatcher().DispatchUpload(upload.string());

    // The same line is expected twice, once for each type named in the upload.
    const std::string error = "system " + std::to_string(glyphon::REGDB_E_CLASSNOTREG);
    EXPECT_EQ(view_.log_, (std::vector<std::string>{error, error}));
    EXPECT_TRUE(appended_.empty());
}

// ---------------------------------------------------------------------------
// A later start finishes what an earlier run left of its uploads.

constexpr std::int32_t kDamagedPad = static_cast<std::int32_t>(0x80070570);

// Sorted because a directory iterator gives its entries in no fixed order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(UploadDispatcherTest, AKeptUploadGoesOnAtTheNextStartWithOnlyItsTypesNotYetHandled) {
    addType({"Sketch", 0, 0, "/opt/ink/sketcher %1"});  // an application only
    addType({"Notebook", 0, 1, ""});                    // the archive only
    const fs::path upload = writeUpload({"Sketch", "Notebook"});
    const std::string content = contentOf(upload);

    // The pad is damaged: the sketcher has its copy, the notebook pages wait.
    appendResult_ = kDamagedPad;
    dispatcher().DispatchUpload(upload.string());
    // The failed append is reported once; the sketcher started without a message.
    ASSERT_EQ(view_.log_.size(), 1u);
    EXPECT_NE(view_.log_[0].find(upload.string()), std::string::npos);
    ASSERT_EQ(started_.size(), 1u);
    // The last argument is what %1 became: the copy made for Sketch, since Notebook is the last
    // type and keeps the upload itself.
    const std::string copy = started_[0].back();
    EXPECT_EQ(contentOf(upload), content);
    // The record has to outlive the failed append, as it is what tells the next start that Sketch
    // is done and Notebook is not.
    EXPECT_TRUE(fs::exists(UploadRecordPath(upload)));

    // Still damaged at the next start: kept again, nothing started twice.
    view_.log_.clear();
    dispatcher().DispatchKeptUploads();
    // Two attempts, both with the upload itself and none with the sketcher's copy.
    EXPECT_EQ(appended_, (std::vector<std::string>{upload.string(), upload.string()}));
    EXPECT_EQ(started_.size(), 1u);
    EXPECT_EQ(view_.log_.size(), 1u);

    // The pad reads again: the notebook pages go to it once, and the upload,
    // which only the archive wanted, goes with its record; the sketcher's copy
    // stays.
    appendResult_ = 0;
    view_.log_.clear();
    dispatcher().DispatchKeptUploads();
    EXPECT_EQ(appended_.size(), 3u);
    EXPECT_EQ(started_.size(), 1u);
    EXPECT_TRUE(view_.log_.empty());
    EXPECT_FALSE(fs::exists(upload));
    // One name is left, so the upload and its record are both gone from the folder.
    EXPECT_EQ(namesIn(uploads_), std::vector<std::string>{fs::path(copy).filename().string()});

    // With upload and record gone, one more start finds nothing to append.
    dispatcher().DispatchKeptUploads();
    EXPECT_EQ(appended_.size(), 3u);
}

TEST_F(UploadDispatcherTest, WhatWasAppendedOrHandedOnIsNeitherAppendedAgainNorSwept) {
    addType({"Notebook", 0, 1, "/opt/ink/viewer %1"});  // the archive and an application
    const fs::path upload = writeUpload({"Notebook"});

    // Appended, but the run ends before the viewer starts (an event command
    // failed, so the append answered 1).
    appendResult_ = 1;
    dispatcher().DispatchUpload(upload.string());
    EXPECT_EQ(appended_.size(), 1u);
    EXPECT_TRUE(started_.empty());

    appendResult_ = 0;
    dispatcher().DispatchKeptUploads();
    // An append that answered 1 counts as done: it is reported to the user, but repeating it would
    // put the same pages in the pad twice.
    EXPECT_EQ(appended_.size(), 1u);
    ASSERT_EQ(started_.size(), 1u);
    // Notebook is the one type and so also the last: the viewer gets the upload, not a copy.
    EXPECT_EQ(started_[0].back(), upload.string());
    EXPECT_TRUE(fs::exists(upload));  // the viewer's file
    EXPECT_FALSE(fs::exists(UploadRecordPath(upload)));

    // Without a record the file belongs to the viewer, and a later start neither starts the viewer
    // again nor removes the file.
    dispatcher().DispatchKeptUploads();
    EXPECT_EQ(appended_.size(), 1u);
    EXPECT_EQ(started_.size(), 1u);
    EXPECT_EQ(namesIn(uploads_), std::vector<std::string>{upload.filename().string()});
}

TEST_F(UploadDispatcherTest, AnAppendCutByAKillIsRedoneOnlyWhenThePadShowsItDidNotLand) {
    addType({"Notebook", 0, 1, ""});
    // The pad needs to exist with some content, so that StampPad has a state to note and the
    // growth below changes it.
    std::ofstream(pad_, std::ios::binary) << "pad header";
    struct Case {
        const char* name;
        bool padChanged;
        std::size_t appends;
    };
    for (const Case& c : {Case{"the pad is as it was", false, 1}, Case{"the pad grew", true, 0}}) {
        SCOPED_TRACE(c.name);
        appended_.clear();
        const fs::path upload = writeUpload({"Notebook"});
        // Plays a run killed during the append: the type is marked Appending, together with the
        // stamp of the pad taken beforehand. If the pad still matches the stamp, the pages did not
        // land and one append is expected; if it has changed, they did and none is.
        UploadRecord record;
        record.stage = UploadRecord::Stage::Received;
        record.types = {{"Notebook", UploadRecord::TypeState::Appending, upload.filename().string(),
                         StampPad(pad_.string())}};
        ASSERT_TRUE(SaveUploadRecord(upload, record));
        if (c.padChanged) {
            // Must come after the record is saved; growth before the stamp was taken would not
            // show as a change.
            std::ofstream(pad_, std::ios::binary | std::ios::app) << "the upload's pages";
        }

        dispatcher().DispatchKeptUploads();

        EXPECT_EQ(appended_.size(), c.appends);
        EXPECT_FALSE(fs::exists(upload));  // in the archive either way
        EXPECT_FALSE(fs::exists(UploadRecordPath(upload)));
    }
}

TEST_F(UploadDispatcherTest, AtStartOnlyCutSessionsAreRemovedAndAWholeOneIsDispatched) {
    addType({"Notebook", 0, 1, ""});
    fs::create_directories(uploads_);
    // A session cut mid-upload: its piece, the name reserved for it, its record.
    const fs::path cut = uploads_ / "ink-XII1826-064500.qbu";
    // The piece has the upload's full name with .part added, so it sits beside the reserved name
    // and does not replace it.
    std::ofstream(cut.string() + ".part") << "half";
    std::ofstream(cut).close();
    // Plays the earlier run: its UploadNamed calls leave a record for each name. The dispatcher
    // built further down plays the next start.
    UploadDispatcher named = dispatcher();
    named.UploadNamed(cut.string());
    // A session killed before it wrote anything under its name.
    const fs::path unused = uploads_ / "ink-XII1826-064600.qbu";
    std::ofstream(unused).close();
    named.UploadNamed(unused.string());
    // A whole upload whose dispatch never began: the kill came after the
    // notepad heard it arrived.
    const fs::path whole = writeUpload({"Notebook"});
    named.UploadNamed(whole.string());
    // Files that are not the program's to judge: an application's upload, an
    // empty file, a copy.
    std::ofstream(uploads_ / "ink-I0126-000000.qbu") << "an application's";
    // Empty like the unused name above, but without a record. The record, and not the size,
    // decides what a start may remove.
    std::ofstream(uploads_ / "ink-I0126-000001.qbu").close();
    std::ofstream(uploads_ / "ink-I0126-000002-2.qbu") << "a copy";

    dispatcher().DispatchKeptUploads();

    EXPECT_EQ(appended_, std::vector<std::string>{whole.string()});
    // The three names with a record are gone along with their piece and records; the three without
    // one are untouched.
    EXPECT_EQ(namesIn(uploads_),
              (std::vector<std::string>{"ink-I0126-000000.qbu", "ink-I0126-000001.qbu",
                                        "ink-I0126-000002-2.qbu"}));
    EXPECT_TRUE(view_.log_.empty());
}

TEST_F(UploadDispatcherTest, AFailedSessionTakesItsRecordWithIt) {
    fs::create_directories(uploads_);
    const fs::path upload = uploads_ / "ink-XII1826-064500.qbu";
    UploadDispatcher d = dispatcher();
    // Writes the record at once, before a byte of the upload exists, so that a kill from here on
    // leaves a trace the next start can read.
    d.UploadNamed(upload.string());
    EXPECT_TRUE(fs::exists(UploadRecordPath(upload)));
    d.UploadDropped(upload.string());
    EXPECT_TRUE(namesIn(uploads_).empty());
}

TEST_F(UploadDispatcherTest, ADamagedRecordLeavesItsUploadAlone) {
    addType({"Notebook", 0, 1, ""});
    UploadRecord record;
    record.stage = UploadRecord::Stage::Received;
    record.types = {{"Notebook", UploadRecord::TypeState::Pending, "ink-XII1826-064700.qbu", {}}};
    // A well-formed text to cut from; its last line is "end", which marks the record as whole.
    const std::string good = record.toText();
    // The \x7f stands in a literal of its own because the E after it is a hex digit and would be
    // read into the escape; the length 6 keeps the two zero bytes. The hand-written rows each
    // spoil one field: the state, a file name that leaves the folder, and a % that is not followed
    // by a full escape.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"without its end", good.substr(0, good.rfind("end\n"))},
        {"empty", ""},
        {"not a record", std::string("\x7f"
                                     "ELF\0\0",
                                     6)},
        {"unknown state", "ZOQ upload record 1\nreceived\ntype\tmaybe\tx.qbu\tN\t\t-1\t0\nend\n"},
        {"a name outside the folder",
         "ZOQ upload record 1\nreceived\ntype\tpending\t../x.qbu\tN\t\t-1\t0\nend\n"},
        {"a bad escape",
         "ZOQ upload record 1\nreceived\ntype\tpending\tx.qbu\tN%4\t\t-1\t0\nend\n"},
        {"too large", std::string(70000, 'x')},
    };
    for (const auto& [name, text] : damaged) {
        SCOPED_TRACE(name);
        appended_.clear();
        const fs::path upload = writeUpload({"Notebook"});
        // Written straight to the record's path, past SaveUploadRecord, which takes a record and
        // not raw text.
        std::ofstream(UploadRecordPath(upload), std::ios::binary | std::ios::trunc) << text;

        dispatcher().DispatchKeptUploads();

        EXPECT_TRUE(appended_.empty());
        EXPECT_TRUE(fs::exists(upload));
        // The damaged record is neither deleted nor rewritten, so nothing that could be read from
        // it by hand is lost.
        EXPECT_EQ(contentOf(UploadRecordPath(upload)), text);
        EXPECT_TRUE(view_.log_.empty());
    }
}

TEST(UploadRecordTest, EveryCutOfARecordIsRefusedAndAWholeOneReadsBack) {
    UploadRecord record;
    record.stage = UploadRecord::Stage::Received;
    // The second name holds a tab, a newline and a percent sign, which the format uses for fields,
    // lines and escapes, so it reads back right just when they are escaped. The long time value is
    // beyond what a double holds exactly, so it has to pass through as a 64-bit integer.
    record.types = {
        {"Memo", UploadRecord::TypeState::Done, "ink-XII1826-064700-2.qbu", {}},
        {"Tab\tand\nline%",
         UploadRecord::TypeState::Appending,
         "ink-XII1826-064700.qbu",
         {"/data/Archive/5d0c.pad", 4096, 1797411000123456789}},
    };
    const std::string text = record.toText();
    EXPECT_EQ(UploadRecord::fromText(text), record);
    // Tries lengths from 0 up to one byte short of the whole, so even a text that lacks nothing
    // but its final newline is refused.
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        EXPECT_EQ(UploadRecord::fromText(text.substr(0, cut)), std::nullopt) << cut;
    }
    // A record with no types is valid as well and has to survive the round trip.
    EXPECT_EQ(UploadRecord::fromText(UploadRecord{}.toText()), UploadRecord{});
}

}  // namespace
