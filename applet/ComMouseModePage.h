#pragma once

#include <cstdint>

#include "applet/ComSlatewisePage.h"

// Switches the notepad between ink and mouse mode, and sets the mouse button
// a pen-down presses, the double-click time and area and the pen mouse speed.
class ComMouseModePage : public ComSlatewisePage {
public:
    static constexpr int kTemplate = 108;

    ComMouseModePage(bool bringToFront, const SlatewiseServices& services);

    bool onInitDialog() override;
    void showDeviceState(glyphon::IDuvAdedozState* state) override;
    void prepareApply() override;
    void applyToDevice(glyphon::IDuvAdedoz& device) override;
    void afterApply() override;

    // The picture that a double-click in mouse mode switches (132 or 133).
    unsigned shownBitmap() const { return shownBitmap_; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void connectHandlers();
    void loadSettingsIntoSliders();
    void enableMouseGroup(bool enabled);
    // The pen-down button (1 to 3), or 0 when there is none or it cannot be
    // read (which is shown).
    int readPenButton();
    void writePenButton(int button);
    void showFailure(const std::exception& failure);

    bool penButtonChanged_ = false;
    bool mouseSettingsChanged_ = false;
    bool mouseMode_ = false;
    int penButton_ = 1;
    unsigned shownBitmap_ = 132;
    bool filling_ = false;
};

// Double-click time (ms) and the speed slider's position.
int doubleClickSliderPosition(std::int32_t milliseconds);
std::int32_t doubleClickTimeMs(int position);
