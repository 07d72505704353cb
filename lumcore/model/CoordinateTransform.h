#pragma once

#include <cstdint>

namespace Lumora {

// Converts between page centimetres and the device's units of 1/100 cm.
class CoordinateTransform {
public:
    CoordinateTransform() = delete;

    static constexpr float _devicePointsPerCm = 100.0f;
    static constexpr float _cmPerDevicePoint = static_cast<float>(1.0 / _devicePointsPerCm);

    static float deviceToCm(std::int32_t n) { return static_cast<float>(n) * _cmPerDevicePoint; }
    static float deviceToCm(float f) { return _cmPerDevicePoint * f; }
    // Rounds halves upwards for either sign (-0.125 cm gives -12).
    static std::int32_t cmToDevice(float cm);
};

}  // namespace Lumora
