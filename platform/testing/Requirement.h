#pragma once

#include <string_view>

namespace zoq::test {

// Something a test needs from the system but does not build: an independent
// reader to check a file with, a library, a driver. Declared once, with the
// Debian package that provides it; the package check reads these declarations,
// so the package must be in a list under scripts/packages.
struct Requirement {
    std::string_view name;     // the program, library or driver looked for
    std::string_view package;  // the Debian package that provides it
};

// Whether `available` holds. When it does not, the running test is marked
// failed under CI (CI=true), where a missing checker must not pass unseen, and
// skipped elsewhere, naming the package to install. Return from the test (or
// leave the loop) when this gives false.
bool have(const Requirement& requirement, bool available);

// have() for a program looked up on PATH.
bool haveProgram(const Requirement& program);

}  // namespace zoq::test
