// The simulated notepad program on its own serial line, asked for its ink by
// the PC's device commands, plays its upload block by block into the
// receiver, in both protocols and through the link's faults.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/lumora/DuvAdedoz.h"
#include "device/testsupport/BytePeer.h"
#include "device/testsupport/ChildProcess.h"
#include "device/testsupport/Handwriting.h"
#include "platform/testing/TempDir.h"
#include "quenby/receiver/tests/ReceiverFixture.h"

namespace quenby::test {
namespace {

class SimulatedNotepadTest : public ReceiverFixture {
protected:
    void TearDown() override {
        notepad_.reset();
        bridge_.reset();
        ReceiverFixture::TearDown();
    }

    // Starts the notepad holding `ink` as one upload, with `args`.
    void startNotepad(const Player::Bytes& ink, std::vector<std::string> args) {
        const auto file = home_.path() / "ink.bin";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(ink.data()),
                   static_cast<std::streamsize>(ink.size()));
        args.push_back("--ink=" + file.string());
        startNotepad(std::move(args));
    }
    void startNotepad(std::vector<std::string> args) {
        args.push_back("--port=" + line_.slavePath());
        bridge_ = std::make_unique<kxtest::PtyBridge>(pty_.master(), line_.master());
        notepad_ = std::make_unique<kxtest::ChildProcess>(
            kxtest::testProgramDir() + "/NotepadSimulator", args, root_.path().string());
        ASSERT_EQ(notepad_->line(), "ready 0");
    }
    // The notepad's report of the upload it played, or "".
    std::string played() {
        for (std::string l = notepad_->line(15000); !l.empty(); l = notepad_->line(15000)) {
            if (l.rfind("Upload played", 0) == 0) {
                return l;
            }
        }
        return "";
    }

    kxtest::PtyPair line_;
    zoq::test::TempDir root_;
    std::unique_ptr<kxtest::PtyBridge> bridge_;
    std::unique_ptr<kxtest::ChildProcess> notepad_;
};

TEST_F(SimulatedNotepadTest, PlaysItsInkBlockByBlockInBothProtocols) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string report;
    };
    // 5000 bytes: three 2.x blocks, or three 1.x packets of 2048.
    const Case cases[] = {
        {"2.x", {"--protocol=2"}, "Upload played 0: 4 answers, last 0x06"},
        {"1.x", {"--protocol=1", "--block=2048"}, "Upload played 0: 4 answers, last 0x06"},
        {"2.x, an acknowledge lost",
         {"--protocol=2", "--play-fault=lostack:1"},
         "Upload played 0: 5 answers, last 0x06"},
        {"2.x, a damaged block",
         {"--protocol=2", "--play-fault=bad:0"},
         "Upload played 0: 5 answers, last 0x06"},
        {"1.x, a damaged block",
         {"--protocol=1", "--block=2048", "--play-fault=bad:2"},
         "Upload played 0: 5 answers, last 0x06"},
    };
    int uploads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Player::Bytes ink = bytes(5000, static_cast<std::uint8_t>(uploads + 3));
        startNotepad(ink, c.args);
        events_.clear();
        {
            Lumora::DuvAdedoz device(5000);
            ASSERT_EQ(device.getStatus(), 0);
            EXPECT_TRUE(device.isInkPresent());
            device.incUpload();
        }
        EXPECT_EQ(played(), c.report);
        ++uploads;
        EXPECT_EQ(events_.waitFinal(5000).back(), 3);
        EXPECT_EQ(
            fileBytes((home_.path() / ("upload" + std::to_string(uploads) + ".qbu")).string()),
            ink);
        receiver_->SetReady();
        notepad_.reset();
        bridge_.reset();
    }
}

TEST_F(SimulatedNotepadTest, PlaysItsGeneratedHandwritingUploadByUpload) {
    startNotepad({"--handwriting=5:1:2"});
    const auto expected = kxtest::handwritingUploads(5, 1, 2);
    Lumora::DuvAdedoz device(5000);
    ASSERT_EQ(device.getStatus(), 0);
    EXPECT_TRUE(device.isInkPresent());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(n);
        events_.clear();
        device.incUpload();
        EXPECT_EQ(played().rfind("Upload played " + std::to_string(n), 0), 0u);
        EXPECT_EQ(events_.waitFinal(5000).back(), 3);
        EXPECT_EQ(fileBytes((home_.path() / ("upload" + std::to_string(n + 1) + ".qbu")).string()),
                  expected[n]);
        receiver_->SetReady();
    }
}

TEST_F(SimulatedNotepadTest, ACutLinkFailsTheUploadAndTheInkStaysToSend) {
    const Player::Bytes ink = bytes(5000);
    startNotepad(ink, {"--play-fault=cut:0"});
    Lumora::DuvAdedoz device(5000);
    ASSERT_EQ(device.getStatus(), 0);
    device.incUpload();
    EXPECT_EQ(played(), "Upload played 0: 2 answers, last 0x06");
    EXPECT_EQ(silenceUntilTheSessionEnds().back(), -1);
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "upload1.qbu"));
    // Not received: the next request plays it again (and is cut again).
    receiver_->SetReady();
    device.incUpload();
    EXPECT_EQ(played(), "Upload played 0: 2 answers, last 0x06");
}

}  // namespace
}  // namespace quenby::test
