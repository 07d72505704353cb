#pragma once

#include "almanor/almback/AlmBackend.h"

namespace almapi {

// Writes the platform path of `value` into `path`, which holds
// ALMAPI_PATH_BUFFER bytes; 0, with nothing written, when it does not fit.
int includedPathOf(const almback::VIRTUALFILE& value, char* path);

}  // namespace almapi
