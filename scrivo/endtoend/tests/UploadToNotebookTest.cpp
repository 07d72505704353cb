// The notepad's handwriting travels the whole road: the simulated notepad
// program on its own serial line, the link hosted here, the receiver and the
// archive in the transfer program's stand-in, the pad read over the bus by the
// notebook library, which files the pages into a notebook; a program started
// afresh reads the notebook back. The receiver is killed in the middle of an
// upload and started again on the way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/kxconnect/KxConnection.h"
#include "device/kxserial/LinkSettings.h"
#include "device/lumora/DuvAdedoz.h"
#include "device/testsupport/BytePeer.h"
#include "device/testsupport/ChildProcess.h"
#include "device/testsupport/Handwriting.h"
#include "lumcore/base/Bytes.h"
#include "lumcore/device/Device20EventReader.h"
#include "lumcore/device/Device30ReaderHandler.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/pad/PadPageSet.h"
#include "platform/testing/CoreApplication.h"
#include "platform/testing/TempDir.h"
#include "quenby/archive/tests/ArchiveFixture.h"
#include "scrivo/commands/FilePagesCommand.h"
#include "scrivo/commands/PageCommands.h"
#include "scrivo/endtoend/tests/InkDigest.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/notebook/ScrivelloPadCreator.h"
#include "scrivo/undo/CommandHistory.h"

namespace {

using testing::AllOf;
using testing::EndsWith;
using testing::Not;
using testing::StartsWith;

constexpr std::uint32_t kSeed = 7;
constexpr std::int32_t kPagesPerUpload = 2;
constexpr std::int32_t kUploads = 2;

// Every page the notepad's uploads hold, as the ink library reads the upload
// files themselves: the digests the notebook must show in the end.
std::string expectedDigest() {
    std::string text;
    std::int32_t filed = 0;
    const auto uploads = kxtest::handwritingUploads(kSeed, kPagesPerUpload, kUploads);
    for (std::size_t n = 0; n < uploads.size(); ++n) {
        const Lumora::Bytes bytes(reinterpret_cast<const char*>(uploads[n].data()),
                                  static_cast<std::uint32_t>(uploads[n].size()));
        Lumora::Device30ReaderHandler handler(nullptr);
        Lumora::InkInputStream input(bytes, 0);
        Lumora::Device20EventReader(&handler, true).read(input);
        const Lumora::PageSet pages = handler.getPageSet();
        const auto first = static_cast<std::int32_t>(n) * kPagesPerUpload;
        for (std::int32_t i = first; i < first + kPagesPerUpload; ++i) {
            text += "page " + std::to_string(filed++) + "\n" + endtoend::inkDigest(pages.pageAt(i));
        }
    }
    return text;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class UploadToNotebookTest : public ::testing::Test {
protected:
    void SetUp() override {
        zoq::test::coreApplication();
        const std::filesystem::path archiveDir = home_.path() / "Archive";
        std::filesystem::create_directories(archiveDir);
        quenby::test::archiveKey().setString(quenby::keys::kArchiveDir, archiveDir.string());
        quenby::test::seedPadType("Letter", "Letter", 2159, 2794);
        // No calibration shift, so that the notebook shows the notepad's own values.
        auto letter = quenby::test::archiveKey(std::string(quenby::keys::kPadTypes) + "\\Letter");
        letter.setDword(quenby::keys::kXAdjust, 0);
        letter.setDword(quenby::keys::kYAdjust, 0);
        quenby::test::seedCurrentType("Letter");
        kxserial::setComDevicePath("COM1", hostLine_.slavePath());
        KxStartOptions options;
        options.host = true;
        ASSERT_EQ(KxStartup(options), 0);
    }
    void TearDown() override {
        notepad_.reset();
        rig_.reset();
        bridge_.reset();
        KxShutdown();
    }

    // With `stall` the rig stops in the middle of the next upload.
    void startRig(bool stall) {
        std::vector<std::string> args{"receive"};
        if (stall) {
            args.emplace_back("--stall");
        }
        rig_ =
            std::make_unique<kxtest::ChildProcess>(kxtest::testProgramDir() + "/TransferRig", args);
        ASSERT_EQ(rig_->line(), "ready");
    }
    void startNotepad() {
        bridge_ = std::make_unique<kxtest::PtyBridge>(hostLine_.master(), notepadLine_.master());
        notepad_ = std::make_unique<kxtest::ChildProcess>(
            kxtest::testProgramDir() + "/NotepadSimulator",
            std::vector<std::string>{"--port=" + notepadLine_.slavePath(),
                                     "--handwriting=" + std::to_string(kSeed) + ":" +
                                         std::to_string(kPagesPerUpload) + ":" +
                                         std::to_string(kUploads),
                                     "--answer-ms=3000"},
            notepadRoot_.path().string());
        ASSERT_EQ(notepad_->line(), "ready 0");
    }
    // The first line of `child` that starts with `prefix`, or "".
    static std::string waitFor(kxtest::ChildProcess& child, const std::string& prefix) {
        for (std::string l = child.line(20000); !l.empty(); l = child.line(20000)) {
            if (l.rfind(prefix, 0) == 0) {
                return l;
            }
        }
        return "";
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir notepadRoot_;
    kxtest::PtyPair hostLine_;
    kxtest::PtyPair notepadLine_;
    std::unique_ptr<kxtest::PtyBridge> bridge_;
    std::unique_ptr<kxtest::ChildProcess> rig_;
    std::unique_ptr<kxtest::ChildProcess> notepad_;
};

TEST_F(UploadToNotebookTest, EveryPageStrokeAndPointReachesTheNotebookThroughAReceiverCrash) {
    startRig(false);
    startNotepad();
    Lumora::DuvAdedoz device(5000);
    ASSERT_EQ(device.getStatus(), 0);
    EXPECT_TRUE(device.isInkPresent());

    // The first upload arrives whole.
    device.incUpload();
    EXPECT_EQ(waitFor(*rig_, "appended"), "appended 0");
    EXPECT_THAT(waitFor(*notepad_, "Upload played 0"), EndsWith("last 0x06"));

    // The program ends; started again, its receiver dies with the second
    // upload half received: the notepad hears no more and keeps that ink.
    rig_.reset();
    startRig(true);
    device.incUpload();
    const std::string header = waitFor(*rig_, "header ");
    ASSERT_THAT(header, StartsWith("header "));
    const std::filesystem::path cut = header.substr(7);
    ASSERT_EQ(waitFor(*rig_, "progress 2"), "progress 2");
    rig_->killNow();
    EXPECT_THAT(waitFor(*notepad_, "Upload played 1"),
                AllOf(StartsWith("Upload played"), Not(EndsWith("last 0x06"))));
    // The piece is under its marked name only, never under the upload's.
    EXPECT_TRUE(std::filesystem::exists(cut.string() + ".part"));
    EXPECT_FALSE(std::filesystem::exists(cut));

    // Started again, the receiver has cleared the piece away and takes the
    // whole upload on the next request.
    startRig(false);
    EXPECT_FALSE(std::filesystem::exists(cut.string() + ".part"));
    EXPECT_FALSE(std::filesystem::exists(cut));
    device.incUpload();
    EXPECT_EQ(waitFor(*rig_, "appended"), "appended 0");
    EXPECT_THAT(waitFor(*notepad_, "Upload played 1"), EndsWith("last 0x06"));

    // The notebook library files every page of the pad into a new notebook.
    ScrivelloPadCreator creator((home_.path() / "info").string());
    PadList list(creator);
    const Lumora::Handle<ScrivelloPad> pad(list.getLivePad());
    ASSERT_TRUE(pad);
    Lumora::PadPageSet padPages = pad->getPadPageSet();
    ASSERT_EQ(padPages.pageCount(), kPagesPerUpload * kUploads);
    Lumora::InkArray<Lumora::Page> pages;
    for (std::int32_t i = 0; i < padPages.pageCount(); ++i) {
        pages.add(padPages.pageAt(i));
    }
    const std::filesystem::path notebookPath = home_.path() / "Filed.nbk";
    {
        Lumora::CachedPageSet empty;
        Lumora::FileStorage storage(notebookPath.string());
        empty.writeToStorage(storage, nullptr);
    }
    auto notebook = Lumora::makeHandle<ScrivelloFolder>("Filed", notebookPath.string(), 10);
    ASSERT_EQ(notebook->getHistory()->submit(std::make_unique<InsertPagesCommand>(
                  Lumora::Handle<DataModelItem>(notebook), pages, 0)),
              0);
    CommandHistory padHistory(10);
    ASSERT_EQ(padHistory.submit(std::make_unique<FilePagesCommand>(&list, pad, pages)), 0);
    ASSERT_TRUE(notebook->save());
    for (std::int32_t i = 0; i < padPages.pageCount(); ++i) {
        EXPECT_TRUE(pad->isPageFiled(i)) << i;
    }

    // A program started afresh finds every stroke and point value.
    const std::filesystem::path digest = home_.path() / "digest.txt";
    kxtest::ChildProcess reader(kxtest::testProgramDir() + "/TransferRig",
                                {"dump", notebookPath.string(), digest.string()});
    EXPECT_EQ(reader.line(), "pages " + std::to_string(kPagesPerUpload * kUploads));
    const std::string expected = expectedDigest();
    EXPECT_GT(expected.size(), 10'000u);  // real handwriting, not a stroke or two
    EXPECT_EQ(fileText(digest), expected);
}

}  // namespace
