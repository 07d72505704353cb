#pragma once

#include <cstdint>
#include <string>

#include "applet/ComSlatewisePage.h"

// How the notepad hands over its ink: the upload type, the pad type the
// transfer program assumes for new pads, a new pad now; the notepad's clock
// and the archive clean-up.
class ComInkingPage : public ComSlatewisePage {
public:
    static constexpr int kTemplate = 153;

    ComInkingPage(bool bringToFront, const SlatewiseServices& services);

    bool onInitDialog() override;
    void showDeviceState(glyphon::IDuvAdedozState* state) override;
    void applyToDevice(glyphon::IDuvAdedoz& device) override;
    void afterApply() override;

    // The upload type the radio buttons choose.
    int chosenUploadType() const;

private:
    void connectHandlers();
    // Fills the pad-type combo from the transfer program; true when that
    // changed the user's choice.
    bool loadPadTypes();
    void updatePending();
    std::string selectedPadType() const;

    bool newPadRequested_ = false;
    bool syncRequested_ = false;
    bool uploadTypeChanged_ = false;
    int storedUploadType_ = 0;
    std::string currentPadType_;
    bool filling_ = false;
};
