#pragma once

#include <QCoreApplication>

namespace zoq::test {

// The one application object a test program needs for Qt's event loop and
// D-Bus, made on first use and kept for the life of the program.
inline QCoreApplication& coreApplication() {
    static int argc = 1;
    static char name[] = "zoq-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

}  // namespace zoq::test
