#pragma once

// A seam for tests of the word decoder: the search that WDDataComplete runs.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"

using WDSearchFunction = int32_t (*)(WDSettings* settings, FrameModels* models, WDInstance* decoder,
                                     NewInfo* instance);

// Makes WDDataComplete run `search` in place of the stack search (null: the
// stack search again). Returns the search it ran before.
WDSearchFunction WDReplaceSearchForTesting(WDSearchFunction search);
