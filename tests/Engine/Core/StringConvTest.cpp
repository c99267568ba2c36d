#include "Core/StringConv.h"

#include <gtest/gtest.h>

TEST(StringConv, Utf8ToUtf16CodeUnits)
{
    struct FCase
    {
        const char* Utf8;
        std::u16string Expected;
    };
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
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
}
