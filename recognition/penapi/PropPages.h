#pragma once

// The settings pages VORN offers to hosts. The pages are Qt widgets and live
// in the pages library ("VORNPages"), which VORN loads when a host first asks
// for them and forwards to; VORN itself stays free of Qt.

#include "recognition/penapi/Vorn.h"

namespace zoq::rec::vorn::pages {

inline constexpr const char* kLibraryName = "VORNPages";
// Bytes a host reserves beyond the platform's page description: the user name.
inline constexpr int kExtraBytes = 65;

// The pages library's entry points: the count, and the records filled for
// the resources of `module` (null: the pages' own).
using CountEntry = int(const char* engine);
using FillEntry = int(const char* engine, void* records, const void* module);
inline constexpr const char* kCountEntry = "VornPagesCount";
inline constexpr const char* kFillEntry = "VornPagesFill";

}  // namespace zoq::rec::vorn::pages

// ---- settings pages -------------------------------------------------------------
// −1 when the pages library is missing, when no current user can be read, or
// for an unknown style; 0 for the Print style, else 2.
VORN_API int GetPropPageCount(const char* engine);
// Fills the host's two page records (each begins with its size, set by the
// host; the second follows the first) and answers 2, or −1 as above.
VORN_API int GetPropPages(const char* engine, void* records);
VORN_API int GetPropPageExtraBytes(int unused);
// The module whose resources the pages use from now on (null: their own).
VORN_API void* SetResourceHandle(void* module);
