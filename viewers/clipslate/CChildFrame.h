#pragma once

#include "platform/ui/framework/Frame.h"

// The plain MDI child frame of Clipslate's document template.
class CChildFrame : public zoq::platform::ui::ChildFrame {
    ZOQ_UI_DECLARE_CLASS(CChildFrame)
};
