#pragma once

// The word search tests' fixture: a test over the search test slot.

#include <gtest/gtest.h>

#include "recognition/engine/testsupport/SearchSlot.h"

namespace zoq::test {

class SearchFixture : public ::testing::Test, public SearchSlot {};

}  // namespace zoq::test
