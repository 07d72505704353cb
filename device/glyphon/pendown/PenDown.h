#pragma once

#include "device/glyphon/GlyphonClient.h"

namespace glyphon {

// Chooses the mouse button of a pen-down; the mapping itself lives in
// kxmouse, whose answers the setters do not look at.
class CPenDown final : public IPenDown {
public:
    HRESULT setMappingToLeftButton() override;
    HRESULT setMappingToRightButton() override;
    HRESULT setMappingToCenterButton() override;
    HRESULT getMappingToButton(std::int32_t* button) override;
};

}  // namespace glyphon
