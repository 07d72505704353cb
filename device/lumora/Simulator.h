#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/lumora/BitmapMenuItem.h"
#include "device/lumora/DeviceConnection.h"
#include "device/lumora/DeviceMessage.h"
#include "device/lumora/DuvAdedozState.h"
#include "device/lumora/SimulatorInk.h"

namespace Lumora {

// The notepad's side of a device stream: receives a verb, checks its session
// and answers it. `answer` is the core, usable without a link.
class SimulatedNotepad {
public:
    static constexpr std::int64_t kReadTimeoutMs = 1000000000;

    // Sees each answer before it goes out; may change it, or return false to
    // stay silent.
    using ResponseFilter =
        std::function<bool(const message::Header& verb, std::vector<std::uint8_t>& response)>;

    virtual ~SimulatedNotepad() = default;
    SimulatedNotepad(const SimulatedNotepad&) = delete;
    SimulatedNotepad& operator=(const SimulatedNotepad&) = delete;

    int getStatus() const { return connection_.getStatus(); }
    // Reads one message, answers it and logs a line on stdout. A read that
    // times out raises code 10.
    void processTransaction();
    // The response to one received message (bytes as they came).
    std::vector<std::uint8_t> answer(const std::uint8_t* data, std::size_t length);

    void setResponseFilter(ResponseFilter filter) { filter_ = std::move(filter); }
    const message::Header& lastVerb() const { return last_; }
    std::uint32_t lastReturnCode() const { return lastCode_; }

protected:
    SimulatedNotepad(std::uint32_t stream, std::int64_t readTimeoutMs,
                     std::unique_ptr<DeviceLink> link);
    // The response to an accepted verb of the stream (`code` 0 on entry).
    virtual std::vector<std::uint8_t> respond(const message::Header& verb, const std::uint8_t* data,
                                              std::size_t length, std::uint32_t& code) = 0;

private:
    DeviceConnection connection_;
    ResponseFilter filter_;
    message::Header last_;
    std::uint32_t lastCode_ = 0;
    std::uint32_t partnerId_ = 0;
    bool negotiated_ = false;
};

// The notepad's command stream: plays `state`.
class Simulator : public SimulatedNotepad {
public:
    static constexpr std::uint32_t kStream = 3;
    explicit Simulator(DuvAdedozState& state, std::int64_t readTimeoutMs = kReadTimeoutMs,
                       std::unique_ptr<DeviceLink> link = nullptr);
    // The ink the notepad holds, not owned; without one every ink question
    // answers as today (no ink, nothing to upload).
    void setInk(SimulatorInk* ink) { ink_ = ink; }

    // Off (the default), the simulator plays the first notepads: the LCD,
    // bitmap and language verbs are answered with 3 (unknown type), and the
    // upload type and security state are not kept. On, it accepts them all
    // and keeps what they carry.
    void setFullVerbSet(bool on) { fullVerbSet_ = on; }

    // What the full verb set kept: item bitmaps by menu position and id,
    // message bitmaps by id and bank, the LCD lines (0 to 3).
    std::optional<BitmapMenuItem> menuBitmap(std::uint8_t position, std::int8_t id) const;
    std::optional<BitmapMessageItem> messageBitmap(std::int8_t id, std::int8_t bank) const;
    const std::string& lcdLine(std::size_t line) const { return lcdLines_.at(line); }

protected:
    std::vector<std::uint8_t> respond(const message::Header& verb, const std::uint8_t* data,
                                      std::size_t length, std::uint32_t& code) override;

private:
    void respondToVerb(const message::Header& verb);
    void respondToMenuVerb(const message::Header& verb, const std::uint8_t* data,
                           std::size_t length);
    bool respondToFullVerb(const message::Header& verb, const std::uint8_t* data,
                           std::size_t length);
    void keepLcdMessage(const std::uint8_t* data, std::size_t length);
    void keepMenuBitmap(const std::uint8_t* data, std::size_t length);
    void keepMessageBitmap(const std::uint8_t* data, std::size_t length);
    void keepLanguage(const std::uint8_t* data, std::size_t length);

    DuvAdedozState& state_;
    bool fullVerbSet_ = false;
    std::map<std::pair<std::uint8_t, std::int8_t>, BitmapMenuItem> menuBitmaps_;
    std::map<std::pair<std::int8_t, std::int8_t>, BitmapMessageItem> messageBitmaps_;
    std::array<std::string, 4> lcdLines_;
    SimulatorInk* ink_ = nullptr;
};

// The notepad's firmware stream: reassembles a downloaded image.
class FirmwareSimulator : public SimulatedNotepad {
public:
    static constexpr std::uint32_t kStream = 4;
    // More pieces than this are refused: their count comes from the peer.
    static constexpr std::uint32_t kMaxPieces = 4096;

    explicit FirmwareSimulator(std::int64_t readTimeoutMs = kReadTimeoutMs,
                               std::unique_ptr<DeviceLink> link = nullptr);
    const std::vector<std::uint8_t>& image() const { return image_; }

protected:
    std::vector<std::uint8_t> respond(const message::Header& verb, const std::uint8_t* data,
                                      std::size_t length, std::uint32_t& code) override;

private:
    std::uint32_t processDownload(const std::uint8_t* data);
    std::vector<std::uint8_t> image_;
    std::uint32_t pieces_ = 0;
};

}  // namespace Lumora
