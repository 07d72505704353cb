// The upload road end to end over the pseudo-terminal link: the notepad's end
// plays an upload, the program's receiver takes it, and the program hands it
// to the archive and the ink types' applications as a user's system would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QListWidget>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "device/glyphon/GlyphonLoader.h"
#include "device/glyphon/menus/DuvAdedozMenu.h"
#include "device/glyphon/settings/SettingsFile.h"
#include "device/glyphon/tests/SimulatedNotepadRig.h"
#include "device/kxconnect/tests/KxFixture.h"
#include "device/testsupport/ChildProcess.h"
#include "device/testsupport/UploadPlayer.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/bus/BusService.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/process/Process.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/Slowdown.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Dialog.h"
#include "platform/ui/framework/UiScript.h"
#include "quenby/app/CMainWindow.h"
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/app/QuenbyStartup.h"
#include "quenby/app/ServiceRequests.h"
#include "quenby/app/UploadDispatcher.h"
#include "quenby/app/UploadRecord.h"
#include "quenby/app/tests/TestHost.h"
#include "quenby/archive/Application.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadInfo.h"

namespace {

namespace fs = std::filesystem;
namespace ui = zoq::platform::ui;
using glyphon::Bstr;
using glyphon::HRESULT;
using glyphon::Variant;
using Bytes = kxtest::UploadPlayer::Bytes;
using Texts = std::vector<std::string>;

using quenby::testing::spinUntil;

// What another program on the bus hears of the archive.
class BusListener : public QObject {
    Q_OBJECT

public:
    // A named connection is separate from sessionBus(), which the program under test uses, so the
    // signals really cross the bus as they would to another process.
    explicit BusListener(const QString& name)
        : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {
        zoq::platform::bus::connectMervane(connection_, this, SLOT(mervane()));
        // The empty service name accepts the signal from whichever sender emits it.
        connection_.connect(QString(), QStringLiteral("/com/zoq/Quenby/Archive"),
                            QStringLiteral("com.zoq.Quenby.IArchive"),
                            QStringLiteral("OnAppendData"), this, SLOT(appended(QDBusMessage)));
    }
    // Closes the connection under its name, so the name does not stay taken after the test.
    ~BusListener() override { QDBusConnection::disconnectFromBus(connection_.name()); }
    bool connected() const { return connection_.isConnected(); }

    std::atomic<int> mervanes{0};
    std::atomic<int> appends{0};

public Q_SLOTS:
    void mervane() { ++mervanes; }
    void appended(const QDBusMessage&) { ++appends; }

private:
    QDBusConnection connection_;
};

// An upload of one page with a stroke, naming `types` in its upload type list
// (none: the notepad's default type).
std::string uploadOf(const std::vector<std::string>& types) {
    Lumora::test::Upload upload;
    // The device pages use every type of the list.
    std::vector<std::uint8_t> table{1};
    // Starts at 1 because the table already holds item 1: two types give {1, 2}, while one type or
    // none gives {1}.
    for (std::size_t i = 1; i < types.size(); ++i) {
        table.push_back(static_cast<std::uint8_t>(i + 1));
    }
    upload.start3().pageTable(table);
    if (!types.empty()) {
        std::string list(1, static_cast<char>(types.size()));
        for (std::size_t i = 0; i < types.size(); ++i) {
            list.push_back(static_cast<char>(i + 1));
            list +=
                Lumora::test::Upload::padded(types[i], 8) + Lumora::test::Upload::padded("N", 16);
        }
        upload.event(78, list, 1);
    }
    upload.page(1, 2).stroke(2).stroke(3, 300, 320);
    return upload.bytes();
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Gives 0 when a step fails or the file is missing, so a pad that appears later counts as growth.
// The tests compare the size before and after an upload and do not rely on an absolute value.
std::uintmax_t activePadSize(CApplication& application) {
    std::shared_ptr<CPadArchive> archive;
    std::shared_ptr<CPadInfo> pad;
    std::string file;
    // The order matters: each pointer is tested before the next call goes through it.
    if (application.get_Archive(&archive) < 0 || !archive || archive->get_ActivePad(&pad) < 0 ||
        !pad || pad->get_FileName(&file) < 0) {
        return 0;
    }
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? 0 : size;
}

// With the error_code overload a missing folder gives an empty list instead of an exception, so
// tests may poll it before the folder exists. The order of the entries is not fixed.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        files.push_back(entry.path());
    }
    return files;
}

// Glyphon's Application without its device manager.
class InkTypesOnly : public glyphon::IApplication {
public:
    explicit InkTypesOnly(std::shared_ptr<glyphon::IApplication> inner)
        : inner_(std::move(inner)) {}
    HRESULT GetUnfiledFolder(std::string*) override { return glyphon::E_NOTIMPL; }
    HRESULT ensureValidFolderName(std::string_view, std::string*) override {
        return glyphon::E_NOTIMPL;
    }
    HRESULT get_DuvAdedozManager(std::shared_ptr<glyphon::IDuvAdedozManager>*) override {
        // A plain failure, so a caller that wants the notepad gives up here and sends no verbs
        // over the pty, where nobody would answer them.
        return glyphon::E_FAIL;
    }
    HRESULT get_InkTypes(std::shared_ptr<glyphon::IInkTypes>* types) override {
        return inner_->get_InkTypes(types);
    }

private:
    std::shared_ptr<glyphon::IApplication> inner_;
};

class UploadRoadTest : public KxHostFixture {
protected:
    void SetUp() override {
        KxHostFixture::SetUp();
        // The windows need the QApplication that the test program's main creates.
        ASSERT_NE(qApp, nullptr);
        static const auto resources = std::make_shared<const zoq::platform::ResourceLibrary>(
            zoq::platform::ResourceLibrary::load("QuenbyRes"));
        zoq::platform::setCurrentResources(resources);
        environment_.timing.startCheckMs = 50;
        environment_.timing.packetTimeoutMs = 1000;
        // Does nothing, so a quit asked for by the program does not end the test run.
        environment_.quit = [](int) {};
        // The ink types are Glyphon's own; the notepad behind the pty is only
        // played, and takes no automation verbs.
        environment_.glyphon = []() -> std::shared_ptr<glyphon::IApplication> {
            // Loaded afresh at each request, so the program sees ink types that a test has
            // registered in the meantime.
            auto application = glyphon::loadGlyphonApplication();
            return application ? std::make_shared<InkTypesOnly>(application) : nullptr;
        };
        // Real processes are started, so a test can see what an application receives.
        environment_.start = [](const std::vector<std::string>& argv, int* error) {
            return zoq::platform::process::spawnProcess(argv, error);
        };
    }

    // Plays `upload` as the notepad does and waits until `done` holds.
    template <class Condition>
    void playAndWait(const std::string& upload, Condition done) {
        // Takes in what the receiver may have sent at its start, so that it is not mistaken for an
        // answer to the upload.
        player_.readAnswer(300);
        // Played on a thread of its own because the test's thread has to run the event loop; if
        // both shared one thread, the program could not work while the player waits for answers.
        auto played =
            std::async(std::launch::async, [&] { return player_.playV2(bytesOf(upload), 3000); });
        // `done` is asked once the playing is over, since the && stops at the first false part.
        EXPECT_TRUE(spinUntil(
            [&] {
                return played.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                       done();
            },
            20000));
        // Needed when the wait above timed out: the player still reads `upload` through a
        // reference and must end before this function returns.
        played.wait();
    }
    // The link's state as a bare number; the tests here expect 2 once an upload is through.
    static int transferState() {
        KxDataXfrStatus status{};
        KxGetDataXfrStatus(&status);
        return static_cast<int>(status.state);
    }

    QuenbyEnvironment environment_;
    // pty_ belongs to the base class and is therefore ready when this member is built.
    kxtest::UploadPlayer player_{pty_.master()};
};

// Registers "Alpha" (archive only) and "Beta" (an application, no archive).
void registerTypes(const std::string& betaCommand) {
    const auto application = glyphon::loadGlyphonApplication();
    // A failed assertion leaves this helper but not the calling test, which then runs on without
    // the types.
    ASSERT_TRUE(application);
    std::shared_ptr<glyphon::IInkTypes> types;
    ASSERT_EQ(application->get_InkTypes(&types), glyphon::S_OK);
    // Prompting is off for both types, so an upload passes through without a question; the archive
    // flag is what tells them apart.
    auto add = [&](const char* name, std::int32_t archive) {
        std::shared_ptr<glyphon::IInkType> type;
        EXPECT_EQ(types->AddInkType(Bstr(name), &type), glyphon::S_OK);
        type->put_Description(Bstr(std::string(name) + " pages"));
        type->put_Attribute(Bstr(kPromptLaunchAttribute), Variant::fromI4(0));
        type->put_Attribute(Bstr(kAddToArchiveAttribute), Variant::fromI4(archive));
        return type;
    };
    const auto alpha = add("Alpha", 1);
    EXPECT_EQ(types->SaveInkType(alpha.get()), glyphon::S_OK);
    const auto beta = add("Beta", 0);
    std::shared_ptr<glyphon::IAppInfo> recorder;
    ASSERT_EQ(beta->AddAppInfo(Bstr("Recorder"), &recorder), glyphon::S_OK);
    recorder->put_CommandLine(Bstr(betaCommand));
    // The 1 selects the Recorder, the one application this type has.
    beta->SetDefaultApplication(Variant(std::int32_t{1}));
    EXPECT_EQ(types->SaveInkType(beta.get()), glyphon::S_OK);
    EXPECT_EQ(beta->SaveAppInfo(recorder.get()), glyphon::S_OK);
}

TEST_F(UploadRoadTest, AnUploadOfTwoTypesReachesTheArchiveAndTheApplication) {
    const fs::path record = home_.path() / "args";
    // The recorder process inherits this variable and learns from it where to write its arguments.
    const zoq::test::ScopedEnv out("RECORD_ARGS_OUT", record.string());
    const char* recorderPath = std::getenv("RECORD_ARGS");
    ASSERT_NE(recorderPath, nullptr);
    const std::string recorder = recorderPath;
    // The quotes keep the path one argument even if the folder's name contains a space.
    registerTypes(recorder + " -f \"%1\"");
    // Connected before the runtime exists, so that no signal of this upload can be missed.
    BusListener listener(QStringLiteral("road-listener"));
    ASSERT_TRUE(listener.connected()) << "run under dbus-run-session";

    QuenbyRuntime runtime(QDBusConnection::sessionBus(), environment_);
    ASSERT_TRUE(runtime.application());
    // Taken before Initialize, so that whatever arrives afterwards counts as growth.
    const std::uintmax_t before = activePadSize(*runtime.application());
    ui::UiScript script;  // nothing may ask the user
    ASSERT_TRUE(runtime.window().Initialize());
    std::string line;
    playAndWait(uploadOf({"Alpha", "Beta"}), [&] {
        std::ifstream in(record);
        // The recorder writes from another process, so a poll can meet a half-written line.
        // getline sets eof when the text stops without a newline; !eof therefore means the line is
        // complete. The file is opened anew at each poll.
        return listener.mervanes > 0 && listener.appends > 0 && std::getline(in, line) && !in.eof();
    });

    // Names the boxes that did appear, which says more in a failure than the check for an empty
    // list below.
    for (const auto& message : script.messages()) {
        ADD_FAILURE() << message;
    }
    EXPECT_GT(activePadSize(*runtime.application()), before);
    // Beta, the last type, gets the upload itself: one file stays for it,
    // Alpha's copy went once it was in the archive.
    const auto left = filesIn(home_.path() / "Uploads");
    ASSERT_EQ(left.size(), 1u);
    // The recorder joins its arguments with a bar. The command line gave it -f and the path;
    // /Upload was put in front of them.
    EXPECT_EQ(line, recorder + "|/Upload|-f|" + left[0].string());
    EXPECT_EQ(transferState(), 2);
    EXPECT_TRUE(script.messages().empty());
    EXPECT_TRUE(script.unanswered().empty());
}

TEST_F(UploadRoadTest, AFreshDataRootTakesANotebookUploadIntoItsFirstPad) {
    BusListener listener(QStringLiteral("fresh-listener"));
    QuenbyRuntime runtime(QDBusConnection::sessionBus(), environment_);
    ASSERT_TRUE(runtime.application());
    const std::uintmax_t before = activePadSize(*runtime.application());
    ui::UiScript script;
    ASSERT_TRUE(runtime.window().Initialize());
    // An upload without a type list counts as a Notebook one, which a fresh data root already
    // knows and sends to the archive.
    playAndWait(uploadOf({}), [&] { return listener.appends > 0; });

    EXPECT_GT(activePadSize(*runtime.application()), before);
    std::shared_ptr<CPadArchive> archive;
    runtime.application()->get_Archive(&archive);
    std::int32_t pads = 0;
    archive->get_Count(&pads);
    EXPECT_EQ(pads, 1);
    // Polled, because the append signal may be heard before the upload is removed.
    EXPECT_TRUE(spinUntil([&] { return filesIn(home_.path() / "Uploads").empty(); }, 2000));
    EXPECT_TRUE(script.messages().empty());
    EXPECT_TRUE(script.unanswered().empty());
    EXPECT_EQ(transferState(), 2);
}

TEST_F(UploadRoadTest, AStartClearsACutSessionAndFinishesAnUploadThatWasKept) {
    const fs::path uploads = home_.path() / "Uploads";
    fs::create_directories(uploads);
    // What a run killed mid-upload leaves: the piece, the name reserved for
    // it and the name's record.
    const fs::path cut = uploads / "ink-XII1826-064500.qbu";
    std::ofstream(cut.string() + ".part") << "half an upload";
    std::ofstream(cut).close();
    // A record without types marks a name that was given out but whose upload had not arrived.
    ASSERT_TRUE(SaveUploadRecord(cut, UploadRecord{}));
    // An upload the archive could not take then (its pad was damaged).
    const fs::path kept = uploads / "ink-XII1826-064600.qbu";
    std::ofstream(kept, std::ios::binary) << uploadOf({});
    UploadRecord record;
    // Received and Pending together say that the upload is whole but its Notebook pages are still
    // to be appended.
    record.stage = UploadRecord::Stage::Received;
    record.types = {{"Notebook", UploadRecord::TypeState::Pending, kept.filename().string(), {}}};
    ASSERT_TRUE(SaveUploadRecord(kept, record));
    // An application's file stays whatever happens.
    const fs::path theirs = uploads / "ink-XII1826-064400.qbu";
    std::ofstream(theirs) << "an application's upload";

    BusListener listener(QStringLiteral("kept-listener"));
    QuenbyRuntime runtime(QDBusConnection::sessionBus(), environment_);
    ASSERT_TRUE(runtime.application());
    const std::uintmax_t before = activePadSize(*runtime.application());
    ui::UiScript script;
    // Nothing is played over the link in this test: the appending comes from the start alone.
    ASSERT_TRUE(runtime.window().Initialize());

    // Checked without waiting: the kept upload must be in the pad by the time Initialize returns.
    EXPECT_GT(activePadSize(*runtime.application()), before);
    // The signal comes back over the bus and is delivered by the event loop, so this one needs a
    // wait.
    EXPECT_TRUE(spinUntil([&] { return listener.appends > 0; }, 5000));
    EXPECT_EQ(filesIn(uploads), std::vector<fs::path>{theirs});
    EXPECT_TRUE(script.messages().empty());
}

// The program itself, killed in the middle of an upload and started again.
TEST_F(UploadRoadTest, AProgramKilledMidUploadLeavesNoPieceOnceStartedAgain) {
    const char* program = std::getenv("QUENBY_PROGRAM");
    ASSERT_NE(program, nullptr);
    const fs::path uploads = home_.path() / "Uploads";
    // The unfinished files, which end in .part while their upload is coming in.
    const auto pieces = [&] {
        std::vector<fs::path> found;
        for (const fs::path& file : filesIn(uploads)) {
            if (file.extension() == ".part") {
                found.push_back(file);
            }
        }
        return found;
    };
    // The header goes again until the program's receiver takes it, as a
    // notepad's does.
    const auto startUpload = [&] {
        // The program takes a while to start and open the link. Sixty tries, with up to a second
        // for each answer, allow it about a minute.
        for (int attempt = 0; attempt < 60; ++attempt) {
            // Announces 5000 bytes. One block of 2048 follows, so the session is certainly
            // unfinished when the program is killed.
            player_.sendPacket(kxtest::UploadPlayer::header(5000));
            if (player_.readAnswer(1000) == 0x06) {
                return true;
            }
        }
        return false;
    };
    fs::path piece;
    {
        kxtest::ChildProcess quenby(program, {});
        ASSERT_TRUE(startUpload());
        const Bytes half(2048, 0x5A);
        player_.sendPacket(kxtest::UploadPlayer::block(0, half));
        // The answer shows that the block was taken; without waiting for it the kill could come
        // before the piece exists.
        ASSERT_EQ(player_.readAnswer(5000), 0x06);
        ASSERT_EQ(pieces().size(), 1u);
        piece = pieces().front();
        // Ends the process with no chance to tidy up, which a normal end of the block might give
        // it.
        quenby.killNow();
    }
    // stem() drops just the last extension, so a name ending in .qbu.part gives the reserved name
    // ending in .qbu.
    const fs::path name = piece.parent_path() / piece.stem();
    EXPECT_TRUE(fs::exists(piece));
    EXPECT_TRUE(fs::is_empty(name));  // reserved, never written

    // Started again, it clears the piece, the name and its record away.
    kxtest::ChildProcess quenby(program, {});
    // An empty folder covers the piece, the name and the record together. The long limit includes
    // the program's start.
    EXPECT_TRUE(spinUntil([&] { return filesIn(uploads).empty(); }, 30000));
}

TEST_F(UploadRoadTest, TheUserAddsAndEditsATypeAndArchivesAnUnknownOne) {
    QuenbyRuntime runtime(QDBusConnection::sessionBus(), environment_);
    ASSERT_TRUE(runtime.application());
    CMainWindow& window = runtime.window();
    ui::UiScript script;
    // The tray menu's ink types dialog: Add opens the editing dialog, whose
    // Add opens the application dialog.
    Texts listed;
    // The answers are queued first and used as the dialogs open. The click on Add opens the first
    // editing dialog and, from inside it, the application dialog; the click on Edit then takes the
    // second answer given for the editing dialog.
    script.answerDialog(quenby::ids::kInkTypesDialog, [&](ui::Dialog& types) {
        types.clickButton(quenby::ids::kInkTypeAdd);
        types.clickButton(quenby::ids::kInkTypeEdit);  // the new type is selected
        auto* list = types.control<QListWidget>(quenby::ids::kInkTypeList);
        // Read after the edit, so the rows show what the list was refreshed to.
        for (int row = 0; row < list->count(); ++row) {
            listed.push_back(list->item(row)->text().toStdString());
        }
        types.clickButton(ui::IDOK);
    });
    script.answerDialog(quenby::ids::kEditTypeDialog, [&](ui::Dialog& type) {
        type.setControlText(quenby::ids::kInkTypeName, "Memo");
        type.clickButton(quenby::ids::kAddApplication);
        EXPECT_FALSE(type.control(ui::IDCANCEL)->isEnabled());  // stored: close mode
        // The type was stored when the application was added, so OK has little more to do than
        // close.
        type.clickButton(ui::IDOK);
    });
    script.answerDialog(quenby::ids::kEditAppDialog, [](ui::Dialog& app) {
        app.setControlText(quenby::ids::kAppName, "Lister");
        app.setControlText(quenby::ids::kCommandLine, "cat %1");
        app.clickButton(ui::IDOK);
    });
    script.answerDialog(quenby::ids::kEditTypeDialog, [](ui::Dialog& type) {
        type.setControlText(quenby::ids::kTypeDescription, "Memos");
        type.setChecked(quenby::ids::kPromptLaunch, true);
        type.clickButton(ui::IDOK);
    });
    window.onCommand(quenby::ids::kCmdInkTypes);
    EXPECT_TRUE(script.unanswered().empty());
    // The new type is listed by the description typed in the second editing dialog, not by its
    // name Memo.
    EXPECT_EQ(listed, (Texts{"Notebook", "Memos"}));
    std::shared_ptr<glyphon::IInkTypes> types;
    // Loads the application again instead of using the window's objects, so the checks below read
    // what the dialogs really stored.
    glyphon::loadGlyphonApplication()->get_InkTypes(&types);
    std::shared_ptr<glyphon::IInkType> memo;
    // Items are numbered from 1, and the list above showed two of them.
    for (std::int32_t i = 1; i <= 2; ++i) {
        std::shared_ptr<glyphon::IInkType> type;
        Bstr name;
        if (types->get_Item(Variant(i), &type) == glyphon::S_OK &&
            type->get_Name(&name) == glyphon::S_OK && name.str() == "Memo") {
            memo = type;
        }
    }
    ASSERT_TRUE(memo);
    Variant prompt;
    memo->get_Attribute(Bstr(kPromptLaunchAttribute), &prompt);
    EXPECT_EQ(prompt.toI4(), 1);
    std::shared_ptr<glyphon::IAppInfo> lister;
    // The test did not choose a default, so adding the first application in the dialog must have
    // made it one.
    ASSERT_EQ(memo->GetDefaultApplication(&lister), glyphon::S_OK);

    // An upload of a type nobody registered: the user archives it.
    const std::uintmax_t before = activePadSize(*runtime.application());
    script.answerDialog(quenby::ids::kUnknownInkDialog, [](ui::Dialog& unknown) {
        // Append does not close the dialog; the Cancel after it does.
        unknown.clickButton(quenby::ids::kUnknownInkAppend);
        unknown.clickButton(ui::IDCANCEL);
    });
    ASSERT_TRUE(window.Initialize());
    // The pad's size is the sign to wait for: it grows when the click on Append in the dialog has
    // done its work.
    playAndWait(uploadOf({"Sketch"}),
                [&] { return activePadSize(*runtime.application()) > before; });
    EXPECT_TRUE(script.unanswered().empty());
    EXPECT_EQ(filesIn(home_.path() / "Uploads").size(), 1u);  // kept: it was not saved elsewhere
}

TEST_F(UploadRoadTest, AHandOverDuringADispatchDialogWaitsForItsEnd) {
    environment_.glyphon = [] { return std::shared_ptr<glyphon::IApplication>(); };
    // The dispatch hook has to be set before the window is built, yet needs the window; the
    // pointer is filled in right after construction.
    CMainWindow* window = nullptr;
    // Starts at -1, so a dispatch that did not run cannot pass for one that counted 0.
    int readdsInside = -1;
    environment_.dispatch = [&](const std::string&) {
        // A later start hands over, and the link tells of a notepad, while
        // the dispatch's boxes wait.
        window->onHandOver();
        window->connectionNotification(4103, 0);
        readdsInside = window->readdCount();
    };
    CMainWindow main(environment_);
    window = &main;
    // The completed report runs the dispatch hook before it returns, which is why readdsInside can
    // be checked on the next line.
    main.progress().progress(kProgressComplete, UploadProgressInfo{});
    EXPECT_EQ(readdsInside, 0);
    // Two requests came in during the dispatch and lead to a single re-add after it. The count of
    // exactly 2 further down would also reveal a late second one.
    EXPECT_TRUE(spinUntil([&] { return main.readdCount() == 1; }, 2000));
    // Outside a dispatch it runs at once.
    main.onHandOver();
    EXPECT_EQ(main.readdCount(), 2);
}

// Sends an upload as a notepad does: the header again each second until it
// is answered, five times at most, then the blocks; false when it gave up.
bool sendAsANotepad(kxtest::UploadPlayer& notepad, const Bytes& upload) {
    constexpr std::uint8_t kAck = 0x06;
    bool taken = false;
    // Stops at the first acknowledgement. An answer other than kAck counts as none, and the header
    // goes out again.
    for (int attempt = 0; attempt < 5 && !taken; ++attempt) {
        notepad.sendPacket(kxtest::UploadPlayer::header(static_cast<std::uint32_t>(upload.size())));
        taken = notepad.readAnswer(zoq::test::scaledMs(1000)) == kAck;
    }
    if (!taken) {
        return false;
    }
    const std::span<const std::uint8_t> data(upload);
    std::uint16_t number = 0;
    // Blocks carry at most 2048 bytes and are numbered from 0: 5000 bytes go out as 2048, 2048 and
    // 904.
    for (std::size_t at = 0; at < data.size(); at += 2048, ++number) {
        notepad.sendPacket(kxtest::UploadPlayer::block(
            number, data.subspan(at, std::min<std::size_t>(2048, data.size() - at))));
        // One block is under way at a time, and a block is not sent twice: a missing or different
        // answer ends the upload as failed.
        if (notepad.readAnswer(zoq::test::scaledMs(3000)) != kAck) {
            return false;
        }
    }
    const std::uint8_t closing = 0;
    // The closing packet is a single zero byte. Its answer is not awaited, so true means that the
    // header and the blocks were acknowledged.
    notepad.sendPacket(std::span(&closing, 1));
    return true;
}

// The notepad sends its uploads one after the other and gives up on one whose
// header goes unanswered: none may wait for the user's answer to a prompt.
TEST_F(UploadRoadTest, UploadsInARowAllArriveWhileTheLaunchPromptWaitsForTheUser) {
    const auto application = glyphon::loadGlyphonApplication();
    ASSERT_TRUE(application);
    std::shared_ptr<glyphon::IInkTypes> types;
    ASSERT_EQ(application->get_InkTypes(&types), glyphon::S_OK);
    std::shared_ptr<glyphon::IInkType> memo;
    ASSERT_EQ(types->AddInkType(Bstr("Memo"), &memo), glyphon::S_OK);
    // With the prompt on and the archive off, each upload of this type opens the launch dialog and
    // is not appended.
    memo->put_Attribute(Bstr(kPromptLaunchAttribute), Variant::fromI4(1));
    memo->put_Attribute(Bstr(kAddToArchiveAttribute), Variant::fromI4(0));
    std::shared_ptr<glyphon::IAppInfo> viewer;
    ASSERT_EQ(memo->AddAppInfo(Bstr("Viewer"), &viewer), glyphon::S_OK);
    // The standard `true` command ignores its arguments and ends at once, so starting the viewer
    // succeeds and leaves nothing running.
    viewer->put_CommandLine(Bstr("true %1"));
    EXPECT_EQ(types->SaveInkType(memo.get()), glyphon::S_OK);
    EXPECT_EQ(memo->SaveAppInfo(viewer.get()), glyphon::S_OK);

    QuenbyRuntime runtime(QDBusConnection::sessionBus(), environment_);
    ui::UiScript script;
    ASSERT_TRUE(runtime.window().Initialize());
    const Bytes upload = bytesOf(uploadOf({"Memo"}));
    // Uploads stay in the folder from round to round, so the number expected there grows from 2 to
    // 5 to 15.
    std::size_t total = 0;
    for (const std::size_t count : {2, 3, 10}) {
        // Six seconds for each upload before scaling, so 12, 18 and 60 seconds for the three
        // rounds.
        const int limitMs = zoq::test::scaledMs(static_cast<int>(count) * 6000);
        std::atomic<std::size_t> played{0};
        std::atomic<std::size_t> whole{0};
        // Needs no atomic, unlike the two above: the dialogs run on the test's own thread, while
        // `played` and `whole` are changed by the notepad's.
        std::size_t prompts = 0;
        // The round's first prompt stays open until the notepad is done; the
        // user cancels it, and starts the viewer from the others.
        script.answerDialog(quenby::ids::kLaunchDialog, [&](ui::Dialog& prompt) {
            ++prompts;
            // This wait runs the event loop inside the open prompt. The receiver must take the
            // whole round from there; if the prompt held it up, headers would go unanswered and
            // the notepad would give up.
            EXPECT_TRUE(spinUntil([&] { return played == count; }, limitMs));
            prompt.clickButton(ui::IDCANCEL);
        });
        // Starts at 1, as the first prompt has its answer above.
        for (std::size_t i = 1; i < count; ++i) {
            script.answerDialog(quenby::ids::kLaunchDialog, [&](ui::Dialog& prompt) {
                ++prompts;
                prompt.clickButton(ui::IDOK);
            });
        }
        auto notepad = std::async(std::launch::async, [&] {
            for (std::size_t i = 0; i < count; ++i) {
                if (sendAsANotepad(player_, upload)) {
                    ++whole;
                }
                // Counts uploads that were given up as well, so the open prompt is released even
                // when one fails; `whole` holds the successes.
                ++played;
            }
        });
        // The prompts that queued behind the first one open after it closes, so both counts have
        // to be reached.
        EXPECT_TRUE(spinUntil([&] { return played == count && prompts == count; }, limitMs))
            << count << " uploads: " << prompts << " prompts";
        // The notepad's thread works on this round's counters, which go away with the loop body.
        notepad.wait();
        total += count;
        EXPECT_EQ(whole, count) << "of " << count << " uploads in a row";
        // Neither the cancelled prompt nor the started viewers remove an upload, so each keeps a
        // file of its own.
        EXPECT_EQ(filesIn(home_.path() / "Uploads").size(), total);
        // No prompt may be left queued when the next round sets up its answers.
        EXPECT_EQ(runtime.window().waitingForUser(), 0u);
    }
    EXPECT_TRUE(script.unanswered().empty());
    EXPECT_TRUE(script.messages().empty());
}

// ---------------------------------------------------------------------------
// Service code 1 with ink on the notepad and another language: restoring the
// messages makes the notepad upload its ink first, over the link, while the
// request waits; the program must stay free to take that upload.

struct Outcome {
    std::atomic<int> calls{0};
    // Starts as S_FALSE, a value other than the S_OK the test expects, so a result that was not
    // written cannot pass.
    std::atomic<HRESULT> result{glyphon::S_FALSE};
};

// The simulated notepad's device, with the language request's answer kept.
class WatchedDevice : public glyphon::IDuvAdedoz {
public:
    // Passes the calls through to the real device object. The outcome is shared with the test, so
    // it stays valid whichever of the two ends first.
    WatchedDevice(std::shared_ptr<glyphon::IDuvAdedoz> inner, std::shared_ptr<Outcome> outcome)
        : inner_(std::move(inner)), outcome_(std::move(outcome)) {}
    HRESULT incrUpload() override { return inner_->incrUpload(); }
    HRESULT get_DuvAdedozState(std::shared_ptr<glyphon::IDuvAdedozState>* state) override {
        return inner_->get_DuvAdedozState(state);
    }
    HRESULT setDeviceMenu(glyphon::IDuvAdedozMenu* menu, const Variant& index) override {
        return inner_->setDeviceMenu(menu, index);
    }
    HRESULT setClock() override { return inner_->setClock(); }
    HRESULT setNLSMessages() override {
        const HRESULT result = inner_->setNLSMessages();
        // Stored before the call is counted: the test waits for calls to rise and then reads the
        // result, so the other order could show it the old value.
        outcome_->result = result;
        ++outcome_->calls;
        return result;
    }

private:
    std::shared_ptr<glyphon::IDuvAdedoz> inner_;
    std::shared_ptr<Outcome> outcome_;
};

// Exists to slip a WatchedDevice around the device the real manager gives out; each wrapper writes
// to the same outcome.
class WatchedManager : public glyphon::IDuvAdedozManager {
public:
    WatchedManager(std::shared_ptr<glyphon::IDuvAdedozManager> inner,
                   std::shared_ptr<Outcome> outcome)
        : inner_(std::move(inner)), outcome_(std::move(outcome)) {}
    HRESULT get_DuvAdedoz(std::shared_ptr<glyphon::IDuvAdedoz>* device) override {
        std::shared_ptr<glyphon::IDuvAdedoz> inner;
        const HRESULT result = inner_->get_DuvAdedoz(&inner);
        // On failure the caller's pointer is left as it was, and the inner code is passed on.
        if (glyphon::SUCCEEDED(result)) {
            *device = std::make_shared<WatchedDevice>(inner, outcome_);
        }
        return result;
    }
    HRESULT get_InkDevSettings(std::shared_ptr<glyphon::IDuvAdedozSettings>* settings) override {
        return inner_->get_InkDevSettings(settings);
    }

private:
    std::shared_ptr<glyphon::IDuvAdedozManager> inner_;
    std::shared_ptr<Outcome> outcome_;
};

// Gives out the device manager it was built with. It does not override get_InkTypes, so asking it
// for ink types gets the interface's own answer.
class NotepadApplication : public glyphon::IApplication {
public:
    explicit NotepadApplication(std::shared_ptr<glyphon::IDuvAdedozManager> manager)
        : manager_(std::move(manager)) {}
    HRESULT GetUnfiledFolder(std::string*) override { return glyphon::E_NOTIMPL; }
    HRESULT ensureValidFolderName(std::string_view, std::string*) override {
        return glyphon::E_NOTIMPL;
    }
    HRESULT get_DuvAdedozManager(std::shared_ptr<glyphon::IDuvAdedozManager>* manager) override {
        *manager = manager_;
        return glyphon::S_OK;
    }

private:
    std::shared_ptr<glyphon::IDuvAdedozManager> manager_;
};

// A simulated notepad that answers the automation verbs in process, holds
// ink until it is asked to upload, and then uploads over the real link.
class InkedNotepad {
public:
    // The filter set up here captures this, so the object must stay at its address; the test keeps
    // it behind a unique_ptr.
    InkedNotepad(const fs::path& settings, std::function<void()> upload)
        : upload_(std::move(upload)) {
        notepad.setFullVerbSet(true);
        glyphon::DeviceOptions options = glyphon::DeviceOptions::system();
        // Shorter than the 30 seconds the test waits for the request, so an upload that does not
        // arrive ends the request first, with a result to look at.
        options.uploadWait.boundMs = 20000;
        // Captures a copy of the path, because the constructor's parameter is a reference and the
        // function is called later.
        options.currentSettingsPath = [settings] { return settings; };
        auto owned = std::make_unique<glyphon::testing::SimulatedManager>(notepad);
        // Sees each verb's response before the manager does and may change it; returning true lets
        // it go on.
        owned->filter = [this](const Lumora::message::Header& verb,
                               std::vector<std::uint8_t>& response) {
            constexpr std::uint32_t kInkPresentAction = 27;
            constexpr std::uint32_t kIncUploadAction = 15;
            // Until the upload has been asked for, the response is altered to say that ink is
            // present; afterwards the simulator's own answer stands.
            if (verb.action == kInkPresentAction && !uploaded_) {
                zoq::platform::putBe32(response.data() + 12, 4);
            }
            if (verb.action == kIncUploadAction && !uploaded_) {
                // Set before the upload starts, so a repeated request cannot start a second one.
                uploaded_ = true;
                upload_();
            }
            return true;
        };
        manager = std::make_shared<glyphon::CDuvAdedozManager>(
            std::move(owned), [] { return true; }, options);
    }

    Lumora::DuvAdedozState played;
    // Built on `played`, which must therefore be declared first. The idle link means that the
    // verbs are answered in process, while the pty stays free for the upload.
    Lumora::Simulator notepad{played, 0, std::make_unique<kxtest::IdleLink>()};
    std::shared_ptr<glyphon::CDuvAdedozManager> manager;

private:
    std::function<void()> upload_;
    bool uploaded_ = false;
};

// Writes the settings file that the simulated notepad's options point to, with values and menus
// set by hand so that the request finds a full state to work from.
void writeCurrentSettings(const fs::path& path) {
    // Builds a menu from bare names, with the other item fields empty or zero.
    auto menuOf = [](std::initializer_list<const char*> names) {
        glyphon::CDuvAdedozMenu menu;
        std::shared_ptr<glyphon::IDuvAdedozMenuItem> item;
        for (const char* name : names) {
            menu.AddMenuItem(name, "", 0, 0, 0, &item);
        }
        return menu.heldMenu();
    };
    using Position = Lumora::DuvAdedozState::MenuPosition;
    Lumora::DuvAdedozState state;
    state.setUploadType(1);
    state.setContrast(33);
    state.setUserName("Ann");
    state.setMenu(menuOf({"General", "Work"}), Position::RIGHT_MENU);
    state.setMenu(menuOf({"todo"}), Position::LEFT_MENU);
    glyphon::SettingsFile file(path, glyphon::SettingsFile::Access::write);
    file.write([&] { return state; });
}

TEST_F(UploadRoadTest, ServiceCodeOneWithInkAndAnotherLanguageCompletesAndTheUploadArrives) {
    const fs::path settings = home_.path() / "~#bwcs%^";
    writeCurrentSettings(settings);
    ASSERT_TRUE(fs::exists(settings));
    std::vector<std::string> dispatched;
    // Replaces the real dispatch: the test asks whether the upload arrives, not where it goes.
    environment_.dispatch = [&](const std::string& path) { dispatched.push_back(path); };

    // The notepad's upload, played when it is asked for one (on the thread of
    // the request).
    const Bytes upload = bytesOf(uploadOf({}));
    // Guards `played`, which is assigned on the thread of the request and read by the test at the
    // end.
    std::mutex playing;
    std::future<Bytes> played;
    auto outcome = std::make_shared<Outcome>();
    std::unique_ptr<InkedNotepad> notepad;
    // Atomic because the request may ask for the application on another thread than the one that
    // sets it.
    std::atomic<bool> ready{false};
    environment_.glyphon = [&]() -> std::shared_ptr<glyphon::IApplication> {
        if (!ready) {
            return nullptr;  // the receiver's own request at its start
        }
        // Made at the first request that counts and kept after it, so later requests meet the same
        // notepad and its memory of having uploaded.
        if (!notepad) {
            notepad = std::make_unique<InkedNotepad>(settings, [&] {
                const std::lock_guard lock(playing);
                // Returns at once and plays the upload on a third thread, since the thread of the
                // request has to go on and wait for it to arrive.
                played =
                    std::async(std::launch::async, [&] { return player_.playV2(upload, 3000); });
            });
        }
        return std::make_shared<NotepadApplication>(
            std::make_shared<WatchedManager>(notepad->manager, outcome));
    };

    {
        CMainWindow window(environment_);
        ASSERT_TRUE(window.Initialize());
        // Clears out what the receiver sent at its start before the service code goes out.
        player_.readAnswer(300);
        // Set after Initialize, so that the request at the start has already been given its null.
        ready = true;
        const std::uint8_t code = 1;
        player_.sendPacket(std::span(&code, 1), 5);
        // Running the event loop here is the point of the test: the program must take the upload
        // while the request is still waiting for it. If the request blocked this thread, neither
        // would finish.
        EXPECT_TRUE(spinUntil([&] { return outcome->calls > 0; }, 30000));
        EXPECT_EQ(outcome->result, glyphon::S_OK);
        // One path, so the upload came through once, and it had been dispatched by the time the
        // request was done.
        ASSERT_EQ(dispatched.size(), 1u);
        // The sizes match, so no block was lost or stored twice.
        EXPECT_EQ(fs::file_size(dispatched[0]), upload.size());
        EXPECT_EQ(transferState(), 2);
        // Ends the window's work while the notepad and the outcome it uses are still alive; they
        // are declared outside this block.
        window.Shutdown();
    }
    const std::lock_guard lock(playing);
    // An invalid future would mean that the notepad was not asked for its ink.
    ASSERT_TRUE(played.valid());
    // The player's thread reads `upload` by reference, so it has to finish before the test's
    // locals go.
    played.wait();
}

}  // namespace

#include "UploadRoadTest.moc"
