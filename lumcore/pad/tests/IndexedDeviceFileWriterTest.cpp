#include <gtest/gtest.h>
TEST(Pad, Placeholder) {}
