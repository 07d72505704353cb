#pragma once

#include <cstdint>
#include <functional>

#include "device/kxconnect/KxConnection.h"

// What the user is told about Tools > Upload from Notepad, read from the
// transfer status the connection manager publishes.
namespace uploadfeedback {

enum class Outcome {
    unknown,     // no status could be read: nothing to say
    nothingNew,  // no upload started or ended since the request
    running,     // an upload is arriving
    finished,    // an upload ended (well or not) since the request
};

// The status `before` the request against the one read `after` it.
Outcome outcomeOf(bool haveBefore, const KxDataXfrStatus& before, bool haveAfter,
                  const KxDataXfrStatus& after);

// Percent of the upload received; 0 while its size is not known.
int percentReceived(const KxDataXfrStatus& status);

}  // namespace uploadfeedback
