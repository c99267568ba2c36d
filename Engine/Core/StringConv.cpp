/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. DecodeUtf8 is the one place
 * that judges UTF-8 input: IsValidUtf8 stops at its first failure, while Utf8ToUtf16 replaces the
 * offending byte and tries again at the next. The two Append helpers encode without checking, so
 * their callers pass values that are in range and not surrogates. No state is kept between calls.
 */
#include "Core/StringConv.h"

namespace
{
constexpr char32_t Replacement = 0xFFFD;

void AppendUtf16(std::u16string& Out, char32_t CodePoint)
{
    if (CodePoint < 0x10000)
    {
        Out.push_back(static_cast<char16_t>(CodePoint));
    }
    else
    {
        // Above U+FFFF the offset from 0x10000 fits in 20 bits, ten for each surrogate. U+1F600
        // gives V = 0xF600, so the pair is 0xD83D, 0xDE00.
        const char32_t V = CodePoint - 0x10000;
        Out.push_back(static_cast<char16_t>(0xD800 + (V >> 10)));
        Out.push_back(static_cast<char16_t>(0xDC00 + (V & 0x3FF)));
    }
}

void AppendUtf8(FString& Out, char32_t CodePoint)
{
    if (CodePoint < 0x80)
    {
        Out.push_back(static_cast<char>(CodePoint));
    }
    else if (CodePoint < 0x800)
    {
        Out.push_back(static_cast<char>(0xC0 | (CodePoint >> 6)));
        Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
    }
    else if (CodePoint < 0x10000)
    {
        Out.push_back(static_cast<char>(0xE0 | (CodePoint >> 12)));
        Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
    }
    else
    {
        Out.push_back(static_cast<char>(0xF0 | (CodePoint >> 18)));
        Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
    }
}
} // namespace

bool DecodeUtf8(std::string_view Utf8, std::size_t& Index, char32_t& CodePoint)
{
    if (Index >= Utf8.size())
    {
        return false;
    }
    const unsigned char Lead = static_cast<unsigned char>(Utf8[Index]);
    std::size_t Length = 0;
    char32_t Code = 0;
    // The smallest code point that needs this sequence length; anything below it is overlong. C0
    // 80 decodes to 0, which is under 0x80, and is refused.
    char32_t Least = 0;
    if (Lead < 0x80)
    {
        CodePoint = Lead;
        ++Index;
        return true;
    }
    if ((Lead & 0xE0) == 0xC0)
    {
        Length = 2;
        Code = Lead & 0x1F;
        Least = 0x80;
    }
    else if ((Lead & 0xF0) == 0xE0)
    {
        Length = 3;
        Code = Lead & 0x0F;
        Least = 0x800;
    }
    else if ((Lead & 0xF8) == 0xF0)
    {
        Length = 4;
        Code = Lead & 0x07;
        Least = 0x10000;
    }
    else
    {
        return false;
    }
    // Must come before the loop, which reads Index + K unchecked. The subtraction cannot wrap, as
    // Index is known to be below the size.
    if (Utf8.size() - Index < Length)
    {
        return false;
    }
    for (std::size_t K = 1; K < Length; ++K)
    {
        const unsigned char Next = static_cast<unsigned char>(Utf8[Index + K]);
        if ((Next & 0xC0) != 0x80)
        {
            return false;
        }
        Code = (Code << 6) | (Next & 0x3F);
    }
    if (Code < Least || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
    {
        return false;
    }
    // The outputs are written only on success, so a caller can carry on from the same Index after
    // a failure.
    CodePoint = Code;
    Index += Length;
    return true;
}

bool IsValidUtf8(std::string_view Utf8)
{
    std::size_t I = 0;
    char32_t CodePoint = 0;
    while (I < Utf8.size())
    {
        if (!DecodeUtf8(Utf8, I, CodePoint))
        {
            return false;
        }
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view Utf8)
{
    std::u16string Out;
    // One unit per input byte is enough: four-byte sequences give two units, shorter ones and bad
    // bytes give one.
    Out.reserve(Utf8.size());
    std::size_t I = 0;
    while (I < Utf8.size())
    {
        char32_t CodePoint = 0;
        if (DecodeUtf8(Utf8, I, CodePoint))
        {
            AppendUtf16(Out, CodePoint);
        }
        else
        {
            // One replacement per bad byte.
            Out.push_back(static_cast<char16_t>(Replacement));
            ++I;
        }
    }
    return Out;
}

FString Utf16ToUtf8(std::u16string_view Utf16)
{
    FString Out;
    Out.reserve(Utf16.size());
    for (std::size_t I = 0; I < Utf16.size(); ++I)
    {
        const char32_t Unit = Utf16[I];
        if (Unit >= 0xD800 && Unit <= 0xDBFF && I + 1 < Utf16.size() && Utf16[I + 1] >= 0xDC00 &&
            Utf16[I + 1] <= 0xDFFF)
        {
            AppendUtf8(Out, 0x10000 + ((Unit - 0xD800) << 10) + (Utf16[I + 1] - 0xDC00));
            ++I;
        }
        else if (Unit >= 0xD800 && Unit <= 0xDFFF)
        {
            AppendUtf8(Out, Replacement);
        }
        else
        {
            AppendUtf8(Out, Unit);
        }
    }
    return Out;
}
