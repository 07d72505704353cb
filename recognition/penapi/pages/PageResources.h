#pragma once

// Where the settings pages take their templates and strings from: their own
// resource library "VORNPagesRes", or a module a host named. Never the host's
// current resources, whose templates may share the pages' ids.

#include <QString>
#include <string>

namespace zoq::platform {
class ResourceLibrary;
}

namespace zoq::rec::vorn::pages {

inline constexpr const char* kResourceLibraryName = "VORNPagesRes";

// The resources of `module` (a ResourceLibrary the host loaded), or the pages'
// own when it is null; null when the pages' own library cannot be loaded.
const platform::ResourceLibrary* pageResources(const void* module);

// The root of a library's templates, as the template loader takes it.
QString templateRoot(const platform::ResourceLibrary& resources);

}  // namespace zoq::rec::vorn::pages
