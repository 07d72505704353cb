#include <gtest/gtest.h>

#include <QApplication>

// The program's windows need one QApplication for the whole run (offscreen,
// set by ctest); the logic tests run beside it.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
