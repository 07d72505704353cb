#pragma once

#include "almanor/almback/AlmBackend.h"

namespace almapi {

// Writes the file's platform path into a buffer of ALMAPI_PATH_MAX bytes;
// 0, with nothing written, when the path does not fit.
int platformPath(const almback::VIRTUALFILE& file, char* buffer);

}  // namespace almapi
