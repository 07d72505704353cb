#pragma once

#include <string>

namespace almback {

// Makes a standard planner file at `path` (which must not exist): the catalogue
// "__SECTIONS", the user sections with their option sections, the
// meta-sections, and the cutout records of the address-type sections. Kind 1
// names the address section with the "NAB" prefix. Raises on failure and
// leaves no file behind.
void makeStandardFile(const std::string& path, int kind);

}  // namespace almback
