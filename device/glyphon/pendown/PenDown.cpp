/*
 * Sets and reports the pen-down button by passing each request straight to kxmouse, so objects of
 * this class hold no state.
 */
#include "device/glyphon/pendown/PenDown.h"

#include "device/kxmouse/KxMouse.h"

namespace glyphon {

HRESULT CPenDown::setMappingToLeftButton() {
    KxTabletSetButtonMapInfo(0, kTabletLeftButton, 0);
    return S_OK;
}

HRESULT CPenDown::setMappingToRightButton() {
    KxTabletSetButtonMapInfo(0, kTabletRightButton, 0);
    return S_OK;
}

HRESULT CPenDown::setMappingToCenterButton() {
    KxTabletSetButtonMapInfo(0, kTabletMiddleButton, 0);
    return S_OK;
}

HRESULT CPenDown::getMappingToButton(std::int32_t* button) {
    if (button == nullptr) {
        return E_POINTER;
    }
    // Starts at 0, which is the answer if the call leaves it unwritten.
    std::int32_t which = 0;
    KxTabletGetButtonMapInfo(0, &which);
    *button = which;
    return S_OK;
}

}  // namespace glyphon
