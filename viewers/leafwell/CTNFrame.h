#pragma once

#include "scrivo/views/CChildFrame.h"
#include "scrivo/views/TNController.h"

// The child frame of the thumbnail window, which is also its view's
// thumbnail controller, with the reverse-order command.
class CTNFrame : public CChildFrame, public TNController {
    ZOQ_UI_DECLARE_CLASS(CTNFrame)

public:
    static constexpr unsigned kReverseOrderCommand = 32936;
    static constexpr unsigned kReverseOrderText = 2572;
    static constexpr long kViewByEntity = 206;

    CTNFrame();
    ~CTNFrame() override;

    bool onCreateClient(zoq::platform::ui::CreateContext* context) override;
    // Gives the view-by entity the reverse-order entry, then binds the view.
    int Init(zoq::platform::ui::Window* view) override;
};
