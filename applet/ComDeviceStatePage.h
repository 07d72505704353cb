#pragma once

#include <cstdint>
#include <string>

#include "applet/ComSlatewisePage.h"

// The notepad's identity and clock; its owner name, contrast and PIN
// security; restoring its settings from, or saving them as, the defaults file.
class ComDeviceStatePage : public ComSlatewisePage {
public:
    static constexpr int kTemplate = 107;

    ComDeviceStatePage(bool bringToFront, const SlatewiseServices& services);

    bool onInitDialog() override;
    void refreshFromDevice() override;
    void showDeviceState(glyphon::IDuvAdedozState* state) override;
    void applyToDevice(glyphon::IDuvAdedoz& device) override;
    void afterApply() override;

private:
    void connectHandlers();
    void restoreDefaults(glyphon::IDuvAdedoz& device);
    void onUserNameEdited();
    void onContrastMoved();

    std::string userName_;
    std::uint32_t deviceId_ = 0;
    bool securityOn_ = false;
    bool restoreDefaultsRequested_ = false;
    bool saveAsDefaultsRequested_ = false;
    bool filling_ = false;
};

// The notepad's contrast (0 to 63) as the percentage shown, and a slider
// percentage as the contrast sent.
int contrastPercent(int contrast);
std::int16_t contrastFromPercent(int percent);
