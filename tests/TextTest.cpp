#include <gtest/gtest.h>

#include "platform/UText.h"

TEST(TextPlaceholder, Builds) { SUCCEED(); }
