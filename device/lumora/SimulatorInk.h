#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Lumora {

// The ink a simulated notepad holds: its uploads, each a whole upload file's
// bytes (device events), oldest first, and how many of them the PC has
// received. It answers the verbs that ask about ink and remembers which
// upload a verb asked for; the notepad's program plays that upload on the
// upload stream once the verb is answered.
class SimulatorInk {
public:
    using Bytes = std::vector<std::uint8_t>;

    void addUpload(Bytes upload);
    bool holdsInk() const { return !uploads_.empty(); }
    std::size_t uploadCount() const { return uploads_.size(); }
    std::size_t receivedCount() const { return received_; }

    // Answers a plain verb's action when it concerns ink: true with `code`
    // set, false for an action it leaves to the simulator. Ink present
    // answers HAS_USER_DATA; an upload or an incremental upload asks for the
    // oldest upload not yet received (the full upload starts again from the
    // first); clearing the flash drops the ink.
    bool answer(std::uint32_t action, std::uint32_t& code);

    // The upload a verb asked for, once; its index goes to received().
    std::optional<std::size_t> takeRequest();
    const Bytes& upload(std::size_t index) const { return uploads_.at(index); }
    // The PC acknowledged the whole upload of that index.
    void received(std::size_t index);

private:
    std::vector<Bytes> uploads_;
    std::size_t received_ = 0;
    std::optional<std::size_t> request_;
};

}  // namespace Lumora
