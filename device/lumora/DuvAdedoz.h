#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "device/lumora/BitmapMenuItem.h"
#include "device/lumora/DeviceConnection.h"
#include "device/lumora/DuvAdedozState.h"

namespace Lumora {

// The notepad as the PC commands it: each operation is one verb on stream 3
// and its accepted response. Failures raise DuvAdedozException.
class DuvAdedoz {
public:
    static constexpr std::uint32_t kStream = 3;
    static constexpr std::int64_t kDefaultTimeoutMs = 3000;

    explicit DuvAdedoz(std::int64_t readTimeoutMs = kDefaultTimeoutMs,
                       std::unique_ptr<DeviceLink> link = nullptr);
    DuvAdedoz(const DuvAdedoz&) = delete;
    DuvAdedoz& operator=(const DuvAdedoz&) = delete;

    // 0 ready, the stream's open result, or 101 when the negotiation timed out.
    int getStatus() const { return connection_.getStatus(); }

    const DuvAdedozState& getDuvAdedozState();
    void upload();
    void clearFlash();
    void setUserName(const CharArray<16>& name);
    void setMenu(const DeviceMenu& menu, DuvAdedozState::MenuPosition position);
    void setClock();
    void setPermitClock(bool on);
    void setContrast(std::uint8_t contrast);
    void setBeeper(bool on);
    void setTabletMode(bool on);
    void setTrainingMode(bool on);
    void setPort(std::uint8_t port);
    void setBaudRate(std::uint8_t baudCode);
    void incUpload();
    // A line above 3 goes to line 0; at most 22 bytes of `text` are sent.
    void sendLCDmessage(int line, const char* text, std::size_t length);
    // The same from UTF-8 text, sent as Windows-1252.
    void sendLCDmessage(int line, std::string_view text);
    void setUploadType(std::uint8_t type);
    void refreshLCD();
    void changePad();
    void setSecurityState(bool on);
    void advancePage();
    void setMessageBitmap(const BitmapMessageItem& item);
    void setMenuBitmap(const BitmapMenuItem& item);
    void setLanguage(std::uint16_t language);
    void priorPage();
    // False when the notepad says it holds no ink; true on any failure.
    bool isInkPresent();

    // Sends only what differs from the state last read, in a fixed order.
    void setDuvAdedozState(const DuvAdedozState& wanted);

private:
    void simpleVerb(std::uint32_t action, std::uint8_t value = 0);
    void menuVerb(std::uint32_t action, std::uint8_t value, const DeviceMenu& menu);

    DeviceConnection connection_;
    DuvAdedozState state_;
};

}  // namespace Lumora
