#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "device/lumora/DeviceConnection.h"
#include "device/lumora/Simulator.h"

// The simulated notepad of the device tests, with the faults a real one shows.
namespace kxtest {

struct NotepadFault {
    enum Kind { NONE, SILENCE, VERSION, SHORT, RETURN_CODE };
    Kind kind = NONE;
    std::uint32_t value = 0;
};

// "silence", "version:N", "short:N" (responses cut to N bytes), "rc:N"; else none.
NotepadFault parseFault(std::string_view text);

// Applies `fault` to every answer but the session negotiation's.
Lumora::SimulatedNotepad::ResponseFilter faultFilter(NotepadFault fault);

// A link that is open and never delivers: for a notepad answered by hand.
class IdleLink final : public Lumora::DeviceLink {
public:
    int open(std::uint32_t) override { return 0; }
    int send(const std::uint8_t*, std::uint32_t) override { return 0; }
    int get(Lumora::LinkFrame&, std::int64_t) override { return 7; }
    int release() override { return 0; }
    void close() override {}
};

// The PC's link straight into a simulated notepad's core, in one thread: each
// message sent is answered at once, and every message is kept.
class SimulatorLink final : public Lumora::DeviceLink {
public:
    explicit SimulatorLink(Lumora::SimulatedNotepad& notepad) : notepad_(notepad) {}

    int open(std::uint32_t) override { return openResult; }
    int send(const std::uint8_t* data, std::uint32_t length) override;
    int get(Lumora::LinkFrame& frame, std::int64_t timeoutMs) override;
    int release() override { return 0; }
    void close() override {}

    const std::vector<std::vector<std::uint8_t>>& sent() const { return sent_; }
    void clearSent() { sent_.clear(); }

    Lumora::SimulatedNotepad::ResponseFilter filter;
    int openResult = 0;
    int getResult = 0;  // a non-zero result is answered instead of a frame

private:
    Lumora::SimulatedNotepad& notepad_;
    std::vector<std::vector<std::uint8_t>> sent_;
    std::deque<std::vector<std::uint8_t>> replies_;
    std::vector<std::uint8_t> held_;
};

}  // namespace kxtest
