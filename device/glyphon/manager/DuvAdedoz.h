#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "device/glyphon/GlyphonClient.h"
#include "device/glyphon/upload/UploadWait.h"
#include "device/lumora/DuvAdedoz.h"

namespace glyphon {

class LanguageResources;

// What a device object waits with and where it finds the current settings
// file; tests put short clocks and their own folders in.
struct DeviceOptions {
    UploadWaitContext uploadWait;
    // Seconds of the wall clock, and a pause, for the clock retries of a pad
    // change.
    std::function<std::int64_t()> nowSeconds;
    std::function<void(std::int64_t ms)> pause;
    std::function<std::filesystem::path()> currentSettingsPath;

    static DeviceOptions system();
};

// The notepad for automation clients: each method is one or a few verbs of
// the device library. The device belongs to the manager; this object holds a
// handle that expires when the manager drops it, and a call then fails like
// one on an object made without a device (E_POINTER, LastError -4).
class CDuvAdedoz final : public IDuvAdedoz {
public:
    // Seconds that changePad keeps trying to set the clock.
    static constexpr std::int64_t kClockRetrySeconds = 30;

    explicit CDuvAdedoz(DeviceOptions options = DeviceOptions::system());

    void setDevice(std::weak_ptr<Lumora::DuvAdedoz> device) { device_ = std::move(device); }

    HRESULT get_DuvAdedozState(std::shared_ptr<IDuvAdedozState>* state) override;
    HRESULT put_DuvAdedozState(IDuvAdedozState* state) override;
    HRESULT setTabletMode(std::int32_t on) override;
    HRESULT setPermitClock(std::int32_t on) override;
    HRESULT setClock() override;
    HRESULT incrUpload() override;
    HRESULT changePad() override;
    HRESULT setUserName(std::string_view name) override;
    HRESULT setSecurityState(std::int32_t on) override;
    HRESULT setContrast(std::int16_t value) override;
    HRESULT setUploadType(std::int16_t value) override;
    HRESULT setDeviceMenu(IDuvAdedozMenu* menu, const Variant& index) override;
    HRESULT setBitmapMenuItem(IDuvAdedozBitmapMenuItem* item) override;
    HRESULT get_DataPresent(std::int32_t* present) override;
    HRESULT executeTest() override;
    HRESULT clearFlash() override;
    HRESULT refreshLCD() override;
    HRESULT setBeeper(std::int32_t on) override;
    HRESULT sendLCDmessage(std::int32_t line, const Variant& text) override;
    HRESULT get_LastError(std::int32_t* error) override;
    HRESULT setNLSMessages() override;

private:
    // Resets lastError, runs `body` on the device under the two handlers, and
    // keeps the reason of a failure. `guard` answers an exception that is not
    // the device library's.
    HRESULT run(HRESULT guard, const std::function<HRESULT(Lumora::DuvAdedoz&)>& body);
    HRESULT setLastErrorFromResult(HRESULT hr);
    HRESULT setLastErrorFromCode(std::int32_t code);

    void sendMessageBitmaps(Lumora::DuvAdedoz& device, const LanguageResources& resources);
    HRESULT restoreCurrentSettingsFromFile(Lumora::DuvAdedoz& device);

    std::weak_ptr<Lumora::DuvAdedoz> device_;
    std::int32_t lastError_ = 0;
    DeviceOptions options_;
};

}  // namespace glyphon
