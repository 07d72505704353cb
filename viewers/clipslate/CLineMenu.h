#pragma once

#include <QSize>
#include <cstdint>

#include "platform/ui/framework/Menu.h"

namespace zoq::platform::ui {
class DC;
struct Rect;
}  // namespace zoq::platform::ui

// The pop-up of line widths behind the width button: nine owner-drawn items,
// item k (1 to 9) with command 32785 + k and its width k as item data, each
// a bar k pixels tall.
class CLineMenu : public zoq::platform::ui::Menu {
public:
    void Build();

    static QSize MeasureItem(std::uintptr_t itemData);
    static void DrawItem(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& rect,
                         unsigned state, std::uintptr_t itemData);
};
