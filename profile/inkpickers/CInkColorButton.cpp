/*
 * Joins a colour well button to its popup and converts its colour between QColor and the Windows
 * colour value that callers use. The button makes the popup with itself as owner, and the popup
 * posts a message back to it on closing.
 */
#include "profile/inkpickers/CInkColorButton.h"

#include "platform/ui/framework/DataExchange.h"
#include "profile/inkpickers/CInkButton.h"

using zoq::platform::ui::postMessage;
using zoq::platform::ui::registerMessage;

CInkPopupColorWell::CInkPopupColorWell(CInkColorButton* owner)
    : PopupColorWell(owner), owner_(owner) {}

void CInkPopupColorWell::onClosed() {
    PopupColorWell::onClosed();
    if (owner_ != nullptr) {
        postMessage(owner_, registerMessage(destroyMessage));
    }
}

CInkColorButton::CInkColorButton(QWidget* parent) : ColorWellButton(parent) {
    setColor(Qt::black);
}

unsigned long CInkColorButton::GetColor() const {
    return inkColorFromQColor(color());
}

void CInkColorButton::SetColor(unsigned long color) {
    setColor(inkColorToQColor(color));
}

std::unique_ptr<zoq::platform::ui::PopupColorWell> CInkColorButton::createPopup() {
    return std::make_unique<CInkPopupColorWell>(this);
}

void DDX_InkColor(zoq::platform::ui::DataExchange& dx, CInkColorButton* button,
                  unsigned long& color) {
    // With no button the variable keeps its value, whichever way the exchange runs.
    if (button == nullptr) {
        return;
    }
    if (dx.saving()) {
        color = button->GetColor();
    } else {
        button->SetColor(color);
    }
}
