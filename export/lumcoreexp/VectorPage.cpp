#include "export/lumcoreexp/VectorPage.h"

#include "export/lumcoreexp/TextBuffer.h"

namespace Lumora {

VectorPage VectorPage::letter() {
    return VectorPage(letterWidthPoints, letterHeightPoints);
}

int VectorPage::cutDevicePoints(float centimetres) {
    return saturatedInt(centimetres * static_cast<float>(devicePointsPerCentimetre));
}

int VectorPage::roundedDevicePoints(float centimetres) {
    return saturatedInt(centimetres * static_cast<float>(devicePointsPerCentimetre) + 0.5);
}

}  // namespace Lumora
