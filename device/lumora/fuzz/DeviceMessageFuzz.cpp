// Every reader of bytes from the notepad: the response checks, the state
// body, and the simulated notepad's side reading verbs.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "device/lumora/DeviceMessage.h"
#include "device/lumora/DuvAdedozException.h"
#include "device/lumora/DuvAdedozState.h"
#include "device/lumora/Simulator.h"

namespace {

// A link that opens and never delivers a frame. The notepads need one to be built, but the bytes
// go straight to answer(), which neither reads nor writes the link.
class NoLink final : public Lumora::DeviceLink {
public:
    int open(std::uint32_t) override { return 0; }
    int send(const std::uint8_t*, std::uint32_t) override { return 0; }
    int get(Lumora::LinkFrame&, std::int64_t) override { return 7; }
    int release() override { return 0; }
    void close() override {}
};

}  // namespace

// Feeds one input to each reader in turn. A DuvAdedozException is the expected refusal of bad
// bytes and is swallowed; any other exception escapes and ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Lumora::message::checkResponse(data, size, true, 0);
    } catch (const Lumora::DuvAdedozException&) {
    }
    // fromWire takes no length, so the size is checked here before it reads from byte 16.
    if (size >= Lumora::message::kStateResponseSize) {
        try {
            const auto state = Lumora::DuvAdedozState::fromWire(data + 16);
            (void)state.getMenu(Lumora::DuvAdedozState::RIGHT_MENU).marshall();
        } catch (const Lumora::DuvAdedozException&) {
        }
    }
    Lumora::DuvAdedozState played;
    Lumora::Simulator simulator(played, 0, std::make_unique<NoLink>());
    Lumora::FirmwareSimulator firmware(0, std::make_unique<NoLink>());
    // A session negotiated with id 5 first, so that verbs reach their bodies.
    const auto negotiation = [] {
        auto m = Lumora::message::makeVerb(Lumora::message::VERB, 0, 0, 20);
        // Bytes 4 to 7 hold the session id, most significant first: 0, 0, 0, 5 is 5.
        m[4] = m[5] = m[6] = 0;
        m[7] = 5;
        return m;
    }();
    for (Lumora::SimulatedNotepad* notepad : {static_cast<Lumora::SimulatedNotepad*>(&simulator),
                                              static_cast<Lumora::SimulatedNotepad*>(&firmware)}) {
        // Caught for each notepad separately, so a refusal by the first does not keep the input
        // from the second.
        try {
            (void)notepad->answer(negotiation.data(), negotiation.size());
            (void)notepad->answer(data, size);
        } catch (const Lumora::DuvAdedozException&) {
        }
    }
    return 0;
}
