/*
 * Builds the progress text once, at construction, from the same two numbers the object keeps.
 */
#include "lumcore/io/IOProgress.h"

namespace Lumora {

IOProgress::IOProgress(int total, int current)
    : total_(total),
      current_(current),
      message_("Processed " + std::to_string(current) + " of " + std::to_string(total)) {}

IOProgress::~IOProgress() = default;

IOListener::~IOListener() = default;

}  // namespace Lumora
