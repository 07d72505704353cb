// The simulated notepad as a program: hosts its own link world on the port
// given as COM1 and answers the device streams until its stdin closes.
//
//   NotepadSimulator [--com1=PATH] [--firmware] [--full-verbs] [--fault=F] [--upload=FILE]
//
// --full-verbs accepts the LCD, bitmap and language verbs and keeps the
// upload type and security state. F is one of the faults of parseFault. With --upload, verb 15
// (incremental upload) is followed by FILE's bytes as one frame on the upload stream.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/kxconnect/KxConnection.h"
#include "device/kxserial/LinkSettings.h"
#include "device/lumora/DuvAdedozException.h"
#include "device/testsupport/TestNotepad.h"

namespace {

constexpr std::uint32_t kUploadStream = 2;
constexpr std::int64_t kPollMs = 100;
std::atomic<bool> quitRequested{false};

void sendUpload(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    KxConnection upload;
    upload.streamId = kUploadStream;
    if (KxConnectionOpen(&upload) != 0) {
        std::printf("Upload stream not opened\n");
        return;
    }
    const KxFrame frame{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    std::printf("Upload sent %d\n", KxSendFrame(upload.stream, &frame));
    KxConnectionClose(upload.stream);
}

}  // namespace

int main(int argc, char** argv) {
    bool firmware = false;
    bool fullVerbs = false;
    kxtest::NotepadFault fault;
    std::string uploadPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--com1=", 0) == 0) {
            kxserial::setComDevicePath("COM1", arg.substr(7));
        } else if (arg == "--firmware") {
            firmware = true;
        } else if (arg == "--full-verbs") {
            fullVerbs = true;
        } else if (arg.rfind("--fault=", 0) == 0) {
            fault = kxtest::parseFault(arg.substr(8));
        } else if (arg.rfind("--upload=", 0) == 0) {
            uploadPath = arg.substr(9);
        }
    }
    KxStartOptions options;
    options.host = true;
    if (KxStartup(options) != 0) {
        std::printf("start 1\n");
        return 1;
    }
    // The test ends us by closing stdin; reads wake often enough to notice.
    std::thread([] {
        char buffer[64];
        while (read(0, buffer, sizeof buffer) > 0) {
        }
        quitRequested = true;
    }).detach();

    Lumora::DuvAdedozState state;
    std::unique_ptr<Lumora::SimulatedNotepad> notepad;
    if (firmware) {
        notepad = std::make_unique<Lumora::FirmwareSimulator>(kPollMs);
    } else {
        auto simulator = std::make_unique<Lumora::Simulator>(state, kPollMs);
        simulator->setFullVerbSet(fullVerbs);
        notepad = std::move(simulator);
    }
    notepad->setResponseFilter(kxtest::faultFilter(fault));
    std::printf("ready %d\n", notepad->getStatus());
    std::fflush(stdout);
    int result = notepad->getStatus() == 0 ? 0 : 1;
    while (result == 0 && !quitRequested) {
        try {
            notepad->processTransaction();
        } catch (const Lumora::DuvAdedozException& e) {
            if (e.getCode() == Lumora::DuvAdedozException::TIMED_OUT) {
                continue;
            }
            std::printf("Error %d: %s\n", static_cast<int>(e.getCode()), e.what());
            std::fflush(stdout);
            if (e.getCode() != Lumora::DuvAdedozException::SHORT_MESSAGE &&
                e.getCode() != Lumora::DuvAdedozException::NOT_A_VERB &&
                e.getCode() != Lumora::DuvAdedozException::TOO_MANY_MENU_ITEMS) {
                result = 1;
            }
            continue;
        }
        if (!uploadPath.empty() && notepad->lastVerb().action == 15) {
            sendUpload(uploadPath);
            std::fflush(stdout);
        }
    }
    notepad.reset();
    KxShutdown();
    return result;
}
