#pragma once

#include "platform/ui/controls/OwnerDrawButton.h"
#include "platform/ui/framework/Messages.h"

namespace zoq::platform::ui {
class DataExchange;
}

class CInkColorButton;

// The colour picker's popup well: tells its button when it closes.
class CInkPopupColorWell : public zoq::platform::ui::PopupColorWell {
public:
    static constexpr const char* destroyMessage = "SECPOPUPCOLORWELL_DESTROY";

    explicit CInkPopupColorWell(CInkColorButton* owner);

protected:
    void onClosed() override;

private:
    CInkColorButton* owner_;
};

// The colour picker: a colour well button whose popup is a CInkPopupColorWell
// and whose colour dialog starts on the current colour.
class CInkColorButton : public zoq::platform::ui::ColorWellButton {
public:
    // Flags of the colour dialog: the base's plus CC_RGBINIT and CC_SOLIDCOLOR.
    enum : unsigned { CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_SOLIDCOLOR = 0x80 };

    explicit CInkColorButton(QWidget* parent = nullptr);

    unsigned long GetColor() const;
    void SetColor(unsigned long color);
    virtual unsigned GetColorDialogFlags() const { return CC_RGBINIT | CC_SOLIDCOLOR; }
    // The platform's palettes do not exist here: drawing never realises one.
    void SetUsePalette(bool) {}

protected:
    std::unique_ptr<zoq::platform::ui::PopupColorWell> createPopup() override;
};

// Moves a colour (a Windows colour value) between a colour button and a variable.
void DDX_InkColor(zoq::platform::ui::DataExchange& dx, CInkColorButton* button,
                  unsigned long& color);
