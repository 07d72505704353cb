#pragma once

namespace Lumora::Library {

// True from the end of the library's load-time registrations until it unloads.
bool isLoaded();

}  // namespace Lumora::Library
