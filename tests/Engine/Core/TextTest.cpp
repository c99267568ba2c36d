/*
 * Checks that localised texts resolve through one shared translation table, and that number
 * formatting and placeholder substitution give the expected strings. A localised text is looked up
 * by namespace and key when it is read, not when it is made, so a test can build a text, change
 * the table and read the same text again. The table is global state, so the fixture empties it
 * before and after each test; otherwise an entry added by one test would change what another
 * reads.
 */
#include "Core/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace
{
class TextTest : public ::testing::Test
{
protected:
    void SetUp() override { FTextLocalization::Get().Clear(); }
    void TearDown() override { FTextLocalization::Get().Clear(); }
};
} // namespace

TEST_F(TextTest, LocalisedTextsReadTheTableOrFallBackToTheirSource)
{
    const FText Open = NSLOCTEXT("Quarn", "Open", "Open");
    const FText Locked = NSLOCTEXT("Quarn", "Locked", "Locked - find the key");
    EXPECT_EQ(Open.ToString(), "Open");
    EXPECT_EQ(Locked.ToString(), "Locked - find the key");
    EXPECT_TRUE(Locked.IsLocalized());
    EXPECT_EQ(Locked.GetNamespace(), "Quarn");
    EXPECT_EQ(Locked.GetKey(), "Locked");

    FTextLocalization::Get().AddTexts("Quarn", {{"Open", "Öffnen"}, {"Close", "Schließen"}});
    // A text made before the table was loaded reads the new entry.
    EXPECT_EQ(Open.ToString(), "Öffnen");
    // The namespace is loaded now but has no entry for this key, so the fallback works per key and
    // not per namespace.
    EXPECT_EQ(Locked.ToString(), "Locked - find the key");
    // Namespaces and keys are matched exactly.
    EXPECT_EQ(NSLOCTEXT("Other", "Open", "Open").ToString(), "Open");
    // The key differs from the loaded "Open" in case alone, which is enough to miss the entry.
    EXPECT_EQ(NSLOCTEXT("Quarn", "open", "open").ToString(), "open");
    // A later entry replaces an earlier one.
    FTextLocalization::Get().AddText("Quarn", "Open", "Auf");
    EXPECT_EQ(Open.ToString(), "Auf");
    // The source string stays as written in the code, although ToString has changed twice by now.
    EXPECT_EQ(Open.GetSourceString(), "Open");
    FString Found;
    EXPECT_TRUE(FTextLocalization::Get().FindText("Quarn", "Close", Found));
    EXPECT_EQ(Found, "Schließen");
    EXPECT_FALSE(FTextLocalization::Get().FindText("Quarn", "Missing", Found));
}

TEST_F(TextTest, PlainTextsAreNeverLookedUp)
{
    // An entry under blank identifiers would catch a plain text that was looked up with an empty
    // namespace and key.
    FTextLocalization::Get().AddText("", "", "looked up");
    FTextLocalization::Get().AddText("Quarn", "Hall", "looked up");
    EXPECT_EQ(FText::FromString("Hall").ToString(), "Hall");
    EXPECT_EQ(FText::AsCultureInvariant("Hall").ToString(), "Hall");
    EXPECT_FALSE(FText::FromString("Hall").IsLocalized());
    EXPECT_EQ(NSLOCTEXT("Quarn", "", "no key").ToString(), "no key");
    EXPECT_TRUE(FText().IsEmpty());
    EXPECT_TRUE(FText::GetEmpty().IsEmpty());
    // Emptiness is judged without trimming, so a single space counts as content.
    EXPECT_FALSE(FText::FromString(" ").IsEmpty());
    // Equality goes by the string shown: a plain text equals a localised one that reads the same.
    EXPECT_TRUE(FText::FromString("a").EqualTo(NSLOCTEXT("Quarn", "A", "a")));
}

TEST_F(TextTest, NumbersGroupTheirDigits)
{
    struct FCase
    {
        int64 Value;
        const char* Text;
    };
    // The values sit around the points where a comma appears: 999 has none and 1000 has the first.
    // -100000 has a full leading group, where a careless loop would print "-,100,000". The
    // smallest int64 has no positive counterpart in its type, so its digits cannot be had by plain
    // negation.
    const FCase Cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {1337, "1,337"},
        {999999, "999,999"},
        {1234567, "1,234,567"},
        {-5, "-5"},
        {-1234, "-1,234"},
        {-100000, "-100,000"},
        {std::numeric_limits<int64>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const FCase& C : Cases)
    {
        EXPECT_EQ(FText::AsNumber(C.Value).ToString(), C.Text);
    }
    // This value does not fit int64; passed through a signed 64-bit type it would print as -1.
    EXPECT_EQ(FText::AsNumber(std::numeric_limits<uint64>::max()).ToString(), "18,446,744,073,709,551,615");
}

TEST_F(TextTest, FormatReplacesIndexedPlaceholders)
{
    const FText Built = NSLOCTEXT("Quarn", "New", "Seed {0}: {1} rooms");
    // Integer arguments are grouped just as AsNumber does it, so 1234567 goes in as 1,234,567.
    EXPECT_EQ(FText::Format(Built, 1234567, 24).ToString(), "Seed 1,234,567: 24 rooms");
    EXPECT_EQ(FText::Format(Built, int32(-42), uint32(3)).ToString(), "Seed -42: 3 rooms");
    // The pattern is the localised one.
    FTextLocalization::Get().AddText("Quarn", "New", "{1} Räume mit Seed {0}");
    EXPECT_EQ(FText::Format(Built, 1337, 12).ToString(), "12 Räume mit Seed 1,337");

    // A placeholder is a pair of braces around digits that name an existing argument; other text
    // is copied as it stands. "{01}" reads as index 1 and gives 1,000, while "{ 0}" and "{-1}"
    // stay. In "{{0}}" the inner {0} is replaced and the outer braces remain, giving {a}. The very
    // long index must not wrap round to 0 or 1.
    struct FCase
    {
        const char* Pattern;
        const char* Result;
    };
    // Two arguments: "a" and 1000.
    const FCase Cases[] = {
        {"{0}{1}{0}", "a1,000a"},
        {"{2} stays", "{2} stays"},
        {"{01}", "1,000"},
        {"{ 0}", "{ 0}"},
        {"{-1}", "{-1}"},
        {"{x}", "{x}"},
        {"{0", "{0"},
        {"}{", "}{"},
        {"{{0}}", "{a}"},
        {"{99999999999999999999999}", "{99999999999999999999999}"},
        {"", ""},
        {"{0}", "a"},
    };
    for (const FCase& C : Cases)
    {
        EXPECT_EQ(FText::Format(FText::FromString(C.Pattern), FText::FromString("a"), 1000).ToString(), C.Result)
            << C.Pattern;
    }
    // With no arguments there is no index 0, so the placeholder stays visible.
    EXPECT_EQ(FText::Format(FText::FromString("none {0}")).ToString(), "none {0}");
    EXPECT_EQ(FText::Format(FText::FromString("{0}+{1}"), {FText::FromString("x"), 2}).ToString(), "x+2");
}

TEST_F(TextTest, ToUpperRaisesAsciiLettersOnly)
{
    EXPECT_EQ(NSLOCTEXT("Quarn", "Crypt", "Crypt of ash").ToUpper().ToString(), "CRYPT OF ASH");
    EXPECT_EQ(FText::FromString("mine-2 ä").ToUpper().ToString(), "MINE-2 ä");
}

TEST_F(TextTest, TableIsSafeToReadWhileItIsFilled)
{
    std::atomic<bool> bStop{false};
    std::thread Reader(
        [&]
        {
            const FText Open = NSLOCTEXT("Quarn", "Open", "Open");
            while (!bStop.load())
            {
                const FString S = Open.ToString();
                // The reader may see the source text until the first entry lands and "Open N"
                // afterwards; anything else would be a half-written string. Calling rfind with
                // position 0 makes it a prefix test. A failed ASSERT here leaves the lambda, not
                // the test.
                ASSERT_TRUE(S == "Open" || S.rfind("Open ", 0) == 0) << S;
            }
        });
    for (int32 I = 0; I < 2000; ++I)
    {
        FTextLocalization::Get().AddText("Quarn", "Open", "Open " + std::to_string(I));
    }
    bStop = true;
    Reader.join();
    // The writer ran from 0 to 1999 and the last entry wins.
    EXPECT_EQ(NSLOCTEXT("Quarn", "Open", "Open").ToString(), "Open 1999");
}
