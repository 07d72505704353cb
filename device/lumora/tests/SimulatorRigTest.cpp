// The PC side against the simulated notepad program in a second link world,
// joined by a pseudo-terminal bridge.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "device/kxconnect/KxConnection.h"
#include "device/kxserial/LinkSettings.h"
#include "device/lumora/DuvAdedoz.h"
#include "device/lumora/FirmwareDevice.h"
#include "device/testsupport/BytePeer.h"
#include "device/testsupport/ChildProcess.h"
#include "platform/testing/TempDir.h"

using namespace Lumora;

namespace {

// Runs the notepad program as a child process. The test's COM1 is one pseudo-terminal, the child's
// is another, and the bridge carries bytes between their masters. The bridge is declared after
// both pairs, so it is destroyed before them.
class SimulatorRigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // COM1 is pointed at the pseudo-terminal before the link software starts.
        kxserial::setComDevicePath("COM1", ptyA_.slavePath());
        KxStartOptions options;
        options.host = true;
        ASSERT_EQ(KxStartup(options), 0);
    }
    void TearDown() override {
        notepad_.reset();
        KxShutdown();
    }

    // Waits for the child's "ready 0", so a test does not begin to negotiate before the program is
    // up. The ASSERT returns only from this helper.
    void startNotepad(std::vector<std::string> args) {
        args.push_back("--com1=" + ptyB_.slavePath());
        notepad_ = std::make_unique<kxtest::ChildProcess>(
            kxtest::testProgramDir() + "/NotepadSimulator", args, rootB_.path().string());
        ASSERT_EQ(notepad_->line(), "ready 0");
    }
    // The notepad's transaction lines until `last` or nothing more comes.
    std::vector<std::string> transactions(const std::string& last, int ms = 5000) {
        std::vector<std::string> lines;
        // An empty line ends the loop, so a missing `last` gives a shorter list after the wait
        // instead of hanging. Lines with other beginnings are dropped.
        for (std::string l = notepad_->line(ms); !l.empty(); l = notepad_->line(ms)) {
            if (l.rfind("Processed transaction", 0) == 0 || l.rfind("Wrote", 0) == 0 ||
                l.rfind("Upload", 0) == 0) {
                lines.push_back(l);
            }
            if (l == last) {
                break;
            }
        }
        return lines;
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir rootB_;
    kxtest::PtyPair ptyA_;
    kxtest::PtyPair ptyB_;
    kxtest::PtyBridge bridge_{ptyA_.master(), ptyB_.master()};
    std::unique_ptr<kxtest::ChildProcess> notepad_;
};

}  // namespace

// The child's log shows what reached it. Transaction 1 is the negotiation made by the constructor,
// and the three calls follow in order. The refused message is logged with retcode 3, which the PC
// side raises as code 15.
TEST_F(SimulatorRigTest, NegotiatesChangesAndReadsTheState) {
    startNotepad({});
    DuvAdedoz device(5000);
    ASSERT_EQ(device.getStatus(), 0);
    device.setContrast(20);
    EXPECT_EQ(device.getDuvAdedozState().getContrast(), 20);
    try {
        device.sendLCDmessage(1, "Hello");
        ADD_FAILURE() << "type 6 accepted";
    } catch (const DuvAdedozException& e) {
        EXPECT_EQ(e.getCode(), 15);
        EXPECT_STREQ(e.what(), "Response return code is 3");
    }
    EXPECT_EQ(
        transactions("Processed transaction 4; Type = 6; Action = 16; retcode = 3"),
        (std::vector<std::string>{"Processed transaction 1; Type = 2; Action = 0; retcode = 0",
                                  "Processed transaction 2; Type = 2; Action = 8; retcode = 0",
                                  "Processed transaction 3; Type = 2; Action = 1; retcode = 0",
                                  "Processed transaction 4; Type = 6; Action = 16; retcode = 3"}));
}

// The same message that is refused by default gets retcode 0 with the switch. It is transaction 2,
// straight after the negotiation.
TEST_F(SimulatorRigTest, TheProgramTakesTheFullVerbSetOnRequest) {
    startNotepad({"--full-verbs"});
    DuvAdedoz device(5000);
    ASSERT_EQ(device.getStatus(), 0);
    device.sendLCDmessage(1, "Hello");
    EXPECT_EQ(transactions("Processed transaction 2; Type = 6; Action = 16; retcode = 0").back(),
              "Processed transaction 2; Type = 6; Action = 16; retcode = 0");
}

// The fault holds back answers, not the handling of verbs: the negotiation still succeeds, and
// each upload verb is logged with retcode 0. One negotiation and three sends make the 4
// transactions.
TEST_F(SimulatorRigTest, ASilentNotepadGetsThreeSendsThenTimesOut) {
    startNotepad({"--fault=silence"});
    DuvAdedoz device(300);
    ASSERT_EQ(device.getStatus(), 0);
    try {
        device.upload();
        ADD_FAILURE() << "no time-out";
    } catch (const DuvAdedozException& e) {
        EXPECT_EQ(e.getCode(), 10);
    }
    EXPECT_EQ(transactions("Processed transaction 4; Type = 2; Action = 2; retcode = 0").size(),
              4u);
}

TEST_F(SimulatorRigTest, FirmwareIsDownloadedPieceByPiece) {
    startNotepad({"--firmware"});
    FirmwareDevice device(5000);
    ASSERT_EQ(device.getStatus(), 0);
    // 4033 is two full pieces of 2016 and one byte, so the log also covers a short last piece.
    // Each sector is written before its transaction is logged.
    std::vector<std::uint8_t> image(4033, 0x5A);
    device.download(1, MemoryImage{0, 4033, image.data()});
    EXPECT_EQ(
        transactions("Processed transaction 4; Type = 5; Action = 14; retcode = 0"),
        (std::vector<std::string>{"Processed transaction 1; Type = 2; Action = 0; retcode = 0",
                                  "Wrote 2016-byte firmware sector 0 of 3",
                                  "Processed transaction 2; Type = 5; Action = 14; retcode = 0",
                                  "Wrote 2016-byte firmware sector 1 of 3",
                                  "Processed transaction 3; Type = 5; Action = 14; retcode = 0",
                                  "Wrote 1-byte firmware sector 2 of 3",
                                  "Processed transaction 4; Type = 5; Action = 14; retcode = 0"}));
}

TEST_F(SimulatorRigTest, AnIncrementalUploadVerbStartsAnUpload) {
    const auto file = home_.path() / "upload.bin";
    // The escape ends at 'u', which is not a hex digit, so the file has 7 bytes, the first being
    // 2. The stream is a temporary that closes at the end of this statement, before the child is
    // started.
    std::ofstream(file, std::ios::binary) << "\x02upload";
    KxConnection uploads;
    uploads.streamId = 2;
    // The receiving connection is opened before the notepad starts, so it is already there when
    // the upload comes.
    ASSERT_EQ(KxConnectionOpen(&uploads), 0);
    startNotepad({"--upload=" + file.string()});
    DuvAdedoz device(5000);
    ASSERT_EQ(device.getStatus(), 0);
    device.incUpload();
    KxReceivedFrame frame{};
    ASSERT_EQ(KxGetFrame(uploads.stream, &frame, 5000), 0);
    // The frame still has its first byte, 2, the same as the stream id. The bytes are copied into
    // a string before the frame is released.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.data), frame.length), "\x02upload");
    KxReleaseFrame(uploads.stream);
    KxConnectionClose(uploads.stream);
}
