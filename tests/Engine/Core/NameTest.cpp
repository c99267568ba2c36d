/*
 * Checks that FName compares, orders and hashes without regard to ASCII case while keeping the
 * spelling it was given, and that empty, null and "None" inputs all give the none name.
 */
#include "Core/Name.h"

#include <gtest/gtest.h>

#include <unordered_set>

TEST(Name, ComparesIgnoringAsciiCaseButKeepsSpelling)
{
    const FName Mixed("HallWay");
    EXPECT_EQ(Mixed, FName("hallway"));
    EXPECT_EQ(Mixed, FName("HALLWAY"));
    EXPECT_EQ(Mixed.ToString(), "HallWay");
    EXPECT_NE(Mixed, FName("Hallways"));
    // Equal names must hash alike, or the unordered set in the order test could hold both
    // spellings of one key.
    EXPECT_EQ(std::hash<FName>{}(Mixed), std::hash<FName>{}(FName("hALLwAY")));

    // Only ASCII letters fold: a UTF-8 capital A-umlaut is not its small form.
    EXPECT_NE(FName("\xC3\x84"), FName("\xC3\xA4"));
}

TEST(Name, EmptyAndNoneAreTheNoneName)
{
    EXPECT_TRUE(FName().IsNone());
    EXPECT_TRUE(FName("").IsNone());
    EXPECT_TRUE(FName("nOnE").IsNone());
    EXPECT_EQ(FName().ToString(), "None");
    EXPECT_EQ(FName(""), FName("None"));
    EXPECT_FALSE(FName("Nonesuch").IsNone());
    EXPECT_TRUE(FName(static_cast<const char*>(nullptr)).IsNone());
}

TEST(Name, OrderIsTotalAndCaseBlind)
{
    EXPECT_TRUE(FName("alpha") < FName("Beta"));
    EXPECT_TRUE(FName("Alpha") < FName("beta"));
    // Neither spelling may sort before the other, otherwise order and equality would disagree.
    EXPECT_FALSE(FName("ALPHA") < FName("alpha"));
    EXPECT_FALSE(FName("alpha") < FName("ALPHA"));
    EXPECT_TRUE(FName("Hall") < FName("Hallway"));

    std::unordered_set<FName> Set{FName("Key"), FName("KEY"), FName("Boss")};
    EXPECT_EQ(Set.size(), 2u);
}
