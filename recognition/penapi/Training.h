#pragma once

// Training through the pen recognizer interface: samples of pen data with the
// symbols they stand for, handed to the controller.

#include <cstdint>

#include "recognition/penapi/PenData.h"
#include "recognition/penapi/Vorn.h"

namespace zoq::rec::vorn {

// The progress callback of the training process: the client's value, the
// percent done and the message; non-zero to go on.
using TrainingCallback = int (*)(std::uint32_t value, std::uint32_t percent, const char* message);

// Interface symbols as controller symbols (class in the low half, value in
// the high half): stops at a symbol 0 or after `count`; symbols with no
// controller form are left out. The number written.
std::uint32_t toControllerSymbols(const SYV* symbols, std::uint32_t count, std::uint32_t* out);

}  // namespace zoq::rec::vorn

// 1, or -1 (bad arguments or a failed step), -2 (memory), -4 (no pen data),
// -5 (not supported).
VORN_API int TrainHREC(Lumora::vorn::HREC recognizer, const Lumora::vorn::SYV* symbols,
                       std::uint32_t count, zoq::rec::vorn::HPENDATA penData, std::uint32_t flag);
