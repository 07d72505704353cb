/*
 * Finds a plug-in's export format by its file extension, creating the formats by index until one
 * matches.
 */
#pragma once

#include <string>

#include "export/CQVExportFormat.h"
#include "platform/plugin/SharedLibrary.h"

namespace zoq::test {

// The loaded plug-in's format for the extension, or a null handle.
inline Lumora::Handle<CQVExportFormat> formatFor(const zoq::platform::SharedLibrary& plugin,
                                                 const std::string& extension) {
    const auto count = plugin.function<GetFormatCountFunction>("GetFormatCount");
    const auto create = plugin.function<GetExportFormatFunction>("GetExportFormat");
    for (int i = 0; i < count(); ++i) {
        Lumora::Handle<CQVExportFormat> format = create(i);
        // The std::string operand makes this a comparison of contents; a format that does not
        // match is dropped before the next is created.
        if (format->GetExtension() == extension) {
            return format;
        }
    }
    return {};
}

}  // namespace zoq::test
