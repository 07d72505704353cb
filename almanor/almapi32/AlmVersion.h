#pragma once

#include <string>
#include <string_view>

namespace almapi {

// The answer of a library's version block to one query.
struct VersionText {
    enum Status { kOk, kNoResource, kQueryFailed };
    Status status = kNoResource;
    std::string text;
    int systemError = 0;
};

// Reads the version block of a library named as on Windows ("QOLVAR32.DLL"),
// found by the plug-in loader and asked through its version accessor. A missing library or accessor
// is "no version resource".
VersionText readVersion(std::string_view libraryName, const char* query);

}  // namespace almapi
