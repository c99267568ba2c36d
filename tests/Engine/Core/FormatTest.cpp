/*
 * Checks that Printf returns its formatted text whole, from an empty string up to 1002 characters.
 */
#include "Core/Format.h"

#include <gtest/gtest.h>

TEST(Format, PrintfFormatsShortAndLongTexts)
{
    EXPECT_EQ(Printf("attempt %d: %s", 3, "no room"), "attempt 3: no room");
    EXPECT_EQ(Printf("%.3f", 1.5), "1.500");
    const std::string Long(1000, 'x');
    EXPECT_EQ(Printf("<%s>", Long.c_str()), "<" + Long + ">");
    EXPECT_EQ(Printf("%s", ""), "");
}
