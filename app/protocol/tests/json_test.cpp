/*
 * Checks that snake() splits camelCase words with underscores and leaves digits attached.
 */
#include "app/protocol/json.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {

TEST(Json, snake) {
    EXPECT_EQ(snake("twosComplement"), "twos_complement");
    EXPECT_EQ(snake("offset64"), "offset64");
}

}  // namespace ondrel::app
