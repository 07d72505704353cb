#pragma once

#include <initializer_list>
#include <string>

#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"

// The program's string `id` formatted with `args` through the checked formatter.
inline std::string FormatResourceString(unsigned id,
                                        std::initializer_list<zoq::platform::FormatArg> args) {
    return zoq::platform::formatMessage(zoq::platform::resourceString(id), args);
}
