#pragma once

#include <cstdint>

#include "scrivo/undo/Operation.h"

// A window's scroll bars as the commands see them; the views implement it, so
// the commands need no widgets. Bar 0 is the horizontal bar, 1 the vertical.
class ScrollBarWindow {
public:
    virtual ~ScrollBarWindow() = default;

    virtual void setScrollRange(int bar, int minimum, int maximum, bool redraw) = 0;
    virtual void setScrollPos(int bar, int position, bool redraw) = 0;
};

struct ScrollBarValues {
    std::int32_t position = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
};

// Sets one scroll bar of a window to its later state, and back on undo.
class ChangeScrollBarStateOperation : public Operation {
public:
    // The window is not owned and must outlive the operation.
    ChangeScrollBarStateOperation(const ScrollBarValues& earlier, const ScrollBarValues& later,
                                  std::int32_t bar, ScrollBarWindow& window)
        : earlier_(earlier), later_(later), bar_(bar), window_(&window) {}

    void apply() override { set(later_); }
    void undo() override { set(earlier_); }
    std::unique_ptr<Operation> clone() const override {
        return std::make_unique<ChangeScrollBarStateOperation>(*this);
    }

private:
    // The range without redrawing, then the position with it: one repaint.
    void set(const ScrollBarValues& state) {
        window_->setScrollRange(bar_, state.minimum, state.maximum, false);
        window_->setScrollPos(bar_, state.position, true);
    }

    ScrollBarValues earlier_;
    ScrollBarValues later_;
    std::int32_t bar_;
    ScrollBarWindow* window_;
};
