/*
 * Checks conversion between UTF-8 and UTF-16, validation, and decoding one code point at a time.
 * Conversion replaces malformed input with U+FFFD and carries on, while DecodeUtf8 and IsValidUtf8
 * report it by returning false.
 */
#include "Core/StringConv.h"

#include <gtest/gtest.h>

TEST(StringConv, Utf8ToUtf16CodeUnits)
{
    struct FCase
    {
        const char* Utf8;
        std::u16string Expected;
    };
    // Malformed input costs one U+FFFD per byte, so the truncated "\xE2\x82" gives two. The
    // literal "a\x80" "b" is split because "b" is a hex digit and would otherwise join the escape.
    const FCase Cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA4", u"\u00E4"},                        // two-byte form
        {"\xE2\x82\xAC", u"\u20AC"},                    // three-byte form
        {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}}, // surrogate pair
        {"a\x80" "b", std::u16string{u'a', 0xFFFD, u'b'}},      // stray continuation
        {"\xC0\xAF", std::u16string{0xFFFD, 0xFFFD}},           // overlong slash
        {"\xED\xA0\x80", std::u16string{0xFFFD, 0xFFFD, 0xFFFD}}, // encoded surrogate
        {"\xE2\x82", std::u16string{0xFFFD, 0xFFFD}},           // truncated
        {"\xF4\x90\x80\x80", std::u16string{0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}}, // above U+10FFFF
    };
    for (const FCase& Case : Cases)
    {
        EXPECT_EQ(Utf8ToUtf16(Case.Utf8), Case.Expected) << Case.Utf8;
    }
}

TEST(StringConv, RoundTripsValidText)
{
    const std::string Text = "Quarn \xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(Text)), Text);
    // A high surrogate without its partner becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
}

TEST(StringConv, ValidatesAndDecodesOneCodePointAtATime)
{
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("Quarn \xC3\x84\xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
    EXPECT_FALSE(IsValidUtf8("ok\xE2\x82"));
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));

    // The index passes one byte for "a" and three for the euro sign, reaching 4. Failure does not
    // advance it, so a caller that wants to continue must step on itself or loop forever.
    const std::string Text = "a\xE2\x82\xAC\x80";
    std::size_t I = 0;
    char32_t C = 0;
    ASSERT_TRUE(DecodeUtf8(Text, I, C));
    EXPECT_EQ(C, U'a');
    ASSERT_TRUE(DecodeUtf8(Text, I, C));
    EXPECT_EQ(C, U'\u20AC');
    EXPECT_EQ(I, 4u);
    EXPECT_FALSE(DecodeUtf8(Text, I, C)); // stray continuation
    EXPECT_EQ(I, 4u);                     // left where it was
}
