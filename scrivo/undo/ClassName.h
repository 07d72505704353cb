#pragma once

#include <string>
#include <typeinfo>

// The readable name of a run-time type, for the diagnostic traces.
std::string runtimeClassName(const std::type_info& type);
