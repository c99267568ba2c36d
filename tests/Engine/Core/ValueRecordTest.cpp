/*
 * Checks that a TValueRecord keeps its contents when copied or moved onto itself, and that moving
 * it into another record leaves the source's vector empty.
 */
#include "Core/ValueRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct FSampleFields
{
    std::vector<int> Values{1, 2, 3};
    std::string Text = "a text long enough to live outside the small buffer";
};
using FSample = TValueRecord<FSampleFields>;
} // namespace

TEST(ValueRecord, SelfAssignmentKeepsTheRecord)
{
    FSample Record;
    FSample& Alias = Record;
    Record = Alias;
    Record = std::move(Alias);
    // Checked after both assignments: a move that cleared its source without noticing it was also
    // the target would lose the vector and the string.
    EXPECT_EQ(Record.Values, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Record.Text, FSampleFields().Text);
}

TEST(ValueRecord, MoveTakesTheArrays)
{
    FSample Source;
    FSample Target(std::move(Source));
    EXPECT_EQ(Target.Values.size(), 3u);
    EXPECT_TRUE(Source.Values.empty());

    FSample Other;
    Other = std::move(Target);
    EXPECT_EQ(Other.Values.size(), 3u);
    EXPECT_TRUE(Target.Values.empty());
}
