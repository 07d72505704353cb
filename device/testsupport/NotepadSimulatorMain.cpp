// The simulated notepad as a program, answering the device streams until its
// stdin closes. Two ways to reach the PC:
//
//   NotepadSimulator --port=PATH|--pty [--ink=FILE]... [--handwriting=SEED:PAGES[:UPLOADS]]
//                    [--protocol=1|2] [--block=N] [--play-fault=bad:K|lostack:K|cut:K]
//                    [--answer-ms=MS] [--firmware] [--full-verbs] [--fault=F]
//   NotepadSimulator [--com1=PATH] [--firmware] [--full-verbs] [--fault=F] [--upload=FILE]
//
// With --port the notepad owns the serial line PATH and speaks the link's
// bytes itself, as the device does: each --ink FILE is one upload it holds
// (the PC's ink-present question is answered accordingly), and an upload or
// incremental upload verb is followed by the upload played block by block in
// the 1.x (packets of N bytes, 512 by default) or 2.x protocol, with the
// fault at block K if one is given; the notepad waits MS (12000) for each
// answer before it gives the upload up. --handwriting adds UPLOADS (1)
// uploads of PAGES pages of handwriting generated from SEED
// (handwritingUploads). Without --port it hosts a link world of its own on
// the port given as COM1; there --upload sends FILE's bytes as one frame on
// the upload stream after verb 15. F is one of the faults of parseFault.
// --pty is --port on a pseudo-terminal pair of its own: it prints "line
// PATH" first, PATH being the end that the PC's link opens.
// --full-verbs accepts the LCD, bitmap and language verbs and keeps the
// upload type and security state.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/kxconnect/KxConnection.h"
#include "device/kxserial/LinkSettings.h"
#include "device/lumora/DuvAdedozException.h"
#include "device/testsupport/Handwriting.h"
#include "device/testsupport/PortLink.h"
#include "device/testsupport/TestNotepad.h"
#include "device/testsupport/UploadPlayer.h"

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

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The notepad's end of a new pseudo-terminal pair; prints the PC's end. The
// PC's end is kept open here as well, so that the line stays up while the
// link closes and opens it again.
int openOwnPty() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        return -1;
    }
    const char* line = ::ptsname(master);
    if (line == nullptr || kxtest::openRawPort(line) < 0) {
        return -1;
    }
    std::printf("line %s\n", line);
    std::fflush(stdout);
    return master;
}

kxtest::UploadPlayer::PlayFaults parsePlayFault(const std::string& text) {
    kxtest::UploadPlayer::PlayFaults faults;
    const std::size_t colon = text.find(':');
    const int block = colon == std::string::npos ? 0 : std::atoi(text.c_str() + colon + 1);
    const std::string kind = text.substr(0, colon);
    if (kind == "bad") {
        faults.badBlock = block;
    } else if (kind == "lostack") {
        faults.lostAck = block;
    } else if (kind == "cut") {
        faults.cutAfter = block;
    }
    return faults;
}

struct PlayOptions {
    int protocol = 2;
    std::size_t block = 512;
    int answerMs = 12000;
    kxtest::UploadPlayer::PlayFaults faults;
};

// SEED:PAGES[:UPLOADS] into the ink.
void addHandwriting(Lumora::SimulatorInk& ink, const std::string& text) {
    unsigned seed = 0;
    int pages = 0;
    int uploads = 1;
    if (std::sscanf(text.c_str(), "%u:%d:%d", &seed, &pages, &uploads) < 2 || pages < 1 ||
        uploads < 1) {
        std::printf("bad handwriting %s\n", text.c_str());
        return;
    }
    for (auto& upload : kxtest::handwritingUploads(seed, pages, uploads)) {
        ink.addUpload(std::move(upload));
    }
}

// Plays the upload the last verb asked for, if any, and says how it went:
// "Upload played N: A answers, last 0xXX".
void playRequestedUpload(Lumora::SimulatorInk& ink, int fd, const PlayOptions& play) {
    const std::optional<std::size_t> index = ink.takeRequest();
    if (!index) {
        return;
    }
    const kxtest::UploadPlayer::PlayFaults& faults = play.faults;
    kxtest::UploadPlayer player(fd);
    const std::vector<std::uint8_t>& data = ink.upload(*index);
    const auto answers = play.protocol == 1 ? player.playV1(data, play.block, play.answerMs, faults)
                                            : player.playV2(data, play.answerMs, faults);
    const unsigned last = answers.empty() ? 0 : answers.back();
    if (faults.cutAfter < 0 && last == 0x06) {
        ink.received(*index);
    }
    std::printf("Upload played %zu: %zu answers, last 0x%02x\n", *index, answers.size(), last);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool firmware = false;
    bool fullVerbs = false;
    kxtest::NotepadFault fault;
    std::string uploadPath;
    std::string portPath;
    bool ownPty = false;
    Lumora::SimulatorInk ink;
    PlayOptions play;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--port=", 0) == 0) {
            portPath = arg.substr(7);
        } else if (arg == "--pty") {
            ownPty = true;
        } else if (arg.rfind("--ink=", 0) == 0) {
            ink.addUpload(readFile(arg.substr(6)));
        } else if (arg.rfind("--handwriting=", 0) == 0) {
            addHandwriting(ink, arg.substr(14));
        } else if (arg.rfind("--protocol=", 0) == 0) {
            play.protocol = std::atoi(arg.c_str() + 11);
        } else if (arg.rfind("--block=", 0) == 0) {
            play.block = static_cast<std::size_t>(std::max(1, std::atoi(arg.c_str() + 8)));
        } else if (arg.rfind("--answer-ms=", 0) == 0) {
            play.answerMs = std::max(1, std::atoi(arg.c_str() + 12));
        } else if (arg.rfind("--play-fault=", 0) == 0) {
            play.faults = parsePlayFault(arg.substr(13));
        } else if (arg.rfind("--com1=", 0) == 0) {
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
    const bool ownLine = !portPath.empty() || ownPty;
    const int fd = ownPty ? openOwnPty() : ownLine ? kxtest::openRawPort(portPath.c_str()) : -1;
    if (ownLine && fd < 0) {
        std::printf("port 1\n");
        return 1;
    }
    KxStartOptions options;
    options.host = true;
    if (!ownLine && KxStartup(options) != 0) {
        std::printf("start 1\n");
        return 1;
    }
    auto link = [&]() -> std::unique_ptr<Lumora::DeviceLink> {
        return ownLine ? std::make_unique<kxtest::PortLink>(fd) : nullptr;
    };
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
        notepad = std::make_unique<Lumora::FirmwareSimulator>(kPollMs, link());
    } else {
        auto simulator = std::make_unique<Lumora::Simulator>(state, kPollMs, link());
        simulator->setFullVerbSet(fullVerbs);
        if (ownLine) {
            simulator->setInk(&ink);
        }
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
        if (ownLine) {
            playRequestedUpload(ink, fd, play);
        } else if (!uploadPath.empty() && notepad->lastVerb().action == 15) {
            sendUpload(uploadPath);
            std::fflush(stdout);
        }
    }
    notepad.reset();
    if (ownLine) {
        close(fd);
    } else {
        KxShutdown();
    }
    return result;
}
