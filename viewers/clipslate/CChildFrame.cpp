#include "viewers/clipslate/CChildFrame.h"

ZOQ_UI_IMPLEMENT_CREATABLE(CChildFrame, zoq::platform::ui::ChildFrame)
