// A client process for the link tests: runs one scenario against the live
// host and reports each step as a line on stdout.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "device/kxconnect/KxConnection.h"
#include "device/kxconnect/KxSession.h"
#include "device/kxserial/LinkSettings.h"
#include "platform/ipc/Event.h"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Blocks until the test writes a line or closes our stdin.
void waitForQuit() {
    char line[64];
    (void)!std::fgets(line, sizeof line, stdin);
}

std::string describe(const KxReceivedFrame& f) {
    char head[96];
    std::snprintf(head, sizeof head, "%u %p %u", f.bufferId, static_cast<const void*>(f.data),
                  f.length);
    std::string text = head;
    for (std::uint32_t i = 0; i < f.length; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", f.data[i]);
        text += hex;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const std::string scenario = argv[1];
    const std::uint32_t stream = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 2;
    for (int i = 3; i < argc; ++i) {
        // --com1=PATH: this world's COM1 (written before the host starts).
        if (std::strncmp(argv[i], "--com1=", 7) == 0) {
            kxserial::setComDevicePath("COM1", argv[i] + 7);
        }
    }
    if (KxStartup() != 0) {
        say("start 1");
        return 1;
    }
    say("start 0");
    if (scenario == "send") {
        KxConnection connection;
        connection.streamId = stream;
        const int rc = KxConnectionOpen(&connection);
        say("open " + std::to_string(rc));
        const std::uint8_t payload[] = {0x51, 0x52, 0x53};
        const KxFrame frame{payload, sizeof payload, 0};
        say("send " + std::to_string(KxSendFrame(connection.stream, &frame)));
        waitForQuit();
        KxConnectionClose(connection.stream);
    } else if (scenario == "receive" || scenario == "open") {
        KxConnection connection;
        connection.streamId = stream;
        const int rc = KxConnectionOpen(&connection);
        say("open " + std::to_string(rc));
        if (rc == 0 && scenario == "receive") {
            KxReceivedFrame frame{};
            const int got = KxGetFrame(connection.stream, &frame, 5000);
            say("frame " + std::to_string(got) + " " + describe(frame));
            KxReceivedFrame again{};
            const int gotAgain = KxGetFrame(connection.stream, &again, 0);
            say("again " + std::to_string(gotAgain) + " " + describe(again));
            say("release " + std::to_string(KxReleaseFrame(connection.stream)));
            say("release " + std::to_string(KxReleaseFrame(connection.stream)));
            KxReceivedFrame none{};
            say("empty " + std::to_string(KxGetFrame(connection.stream, &none, 0)));
            KxConnection bad;
            bad.streamId = 6;
            say("bad " + std::to_string(KxConnectionOpen(&bad)));
        }
        waitForQuit();
        if (rc == 0) {
            KxConnectionClose(connection.stream);
        }
    } else if (scenario == "hold") {
        // Holds one frame and takes a second out of the slot without holding
        // it (as a process dying inside KxGetFrame would), then waits to be killed.
        KxConnection connection;
        connection.streamId = stream;
        say("open " + std::to_string(KxConnectionOpen(&connection)));
        KxReceivedFrame frame{};
        say("frame " + std::to_string(KxGetFrame(connection.stream, &frame, 5000)));
        kxconnect::Session& s = kxconnect::session();
        // The host sets the stream's event once it has filled the slot.
        bool taken = false;
        using Result = zoq::platform::ipc::Event::WaitResult;
        if (connection.event.wait(5000) == Result::Signaled) {
            const auto lock = s.streamLock(stream);
            lock.lock(-1);
            taken = connection.stream->slotCount != 0;
            connection.stream->slotCount = 0;
            lock.unlock();
        }
        say(taken ? "taken" : "nothing");
        waitForQuit();
    } else if (scenario == "status") {
        KxDataXfrStatus status{};
        const int rc = KxGetDataXfrStatus(&status);
        say("status " + std::to_string(rc) + " " + std::to_string(status.state) + " " +
            std::to_string(status.totalBytes) + " " + std::to_string(status.receivedBytes));
    } else if (scenario == "hammer") {
        // Requests back to back until the test closes our stdin.
        std::atomic<bool> done{false};
        std::thread load([&done] {
            std::uint32_t owner = 0;
            while (!done) {
                KxGetChannelOwner(&owner);
            }
        });
        say("hammering");
        waitForQuit();
        done = true;
        load.join();
    } else if (scenario == "holdlock") {
        const auto lock = kxconnect::session().sessionLock();
        say(zoq::platform::ipc::SharedMutex::acquired(lock.lock(5000)) ? "locked" : "not locked");
        // Held until the test kills this process; the bound spares an orphan.
        std::this_thread::sleep_for(std::chrono::seconds(30));
    }
    KxShutdown();
    return 0;
}
