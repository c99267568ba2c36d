#include "Layout/QuarnHash.h"

#include "Core/StringConv.h"
#include "Layout/QuarnLayout.h"

#include <climits>

int32 FQuarnLayout::ComputeHash() const
{
    FQuarnHasher H;
    H.Int32(Version);
    H.Int32(GridSize.X);
    H.Int32(GridSize.Y);
    H.Int32(Floors);

    // Owners pair with types by index; an owner array shorter than the types (a broken
    // layout) hashes the missing owners as -1 rather than reading past its end.
    for (std::size_t I = 0; I < CellTypes.size(); ++I)
    {
        H.Byte(CellTypes[I]);
        H.Int32(I < CellOwners.size() ? CellOwners[I] : -1);
    }

    for (const FQuarnRoom& Room : Rooms)
    {
        H.Int32(Room.Floor);
        H.Int32(Room.FloorSpan);
        H.Int32(Room.Min.X);
        H.Int32(Room.Min.Y);
        H.Int32(Room.Max.X);
        H.Int32(Room.Max.Y);
        H.Enum(Room.Role);
        H.Utf16(Utf8ToUtf16(Room.RoomType.ToString()));
        H.Byte(0);
        H.Int32(Room.KeyId);
        H.Int32(Room.TemplateIndex);
        H.Int32(Room.TemplateRotation);
    }

    for (const FQuarnDoorway& Door : Doors)
    {
        H.Int32(Door.Floor);
        H.Int32(Door.Cell.X);
        H.Int32(Door.Cell.Y);
        H.Enum(Door.Side);
        H.Int32(Door.LockId);
    }

    for (const FQuarnStairs& S : Stairs)
    {
        H.Int32(S.Floor);
        H.Int32(S.Cell.X);
        H.Int32(S.Cell.Y);
        H.Enum(S.Direction);
    }

    H.Int32(StartRoom);
    H.Int32(BossRoom);
    return H.Fold();
}

namespace
{
// White space trimmed from seed texts: the ASCII blanks and controls plus the
// Unicode space separators, line and paragraph separators.
bool IsSeedWhiteSpace(char16_t C)
{
    switch (C)
    {
    case u' ': case u'\t': case u'\n': case u'\v': case u'\f': case u'\r':
    case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return C >= 0x2000 && C <= 0x200A;
    }
}

bool IsDigit(char16_t C)
{
    return C >= u'0' && C <= u'9';
}

// Optional sign, then digits with at most one '.'. A lone sign or a lone '.' counts.
bool ReadsAsNumber(std::u16string_view Text)
{
    if (Text.empty())
    {
        return false;
    }
    std::size_t I = (Text[0] == u'+' || Text[0] == u'-') ? 1 : 0;
    int Dots = 0;
    for (; I < Text.size(); ++I)
    {
        if (Text[I] == u'.')
        {
            if (++Dots > 1)
            {
                return false;
            }
        }
        else if (!IsDigit(Text[I]))
        {
            return false;
        }
    }
    return true;
}

// Sign and leading digits as a 64-bit integer, saturating at the 64-bit limits on
// overflow like the standard string-to-integer conversion; no digits read as 0.
int64 ParseLeadingInteger(std::u16string_view Text)
{
    std::size_t I = 0;
    bool bNegative = false;
    if (I < Text.size() && (Text[I] == u'+' || Text[I] == u'-'))
    {
        bNegative = Text[I] == u'-';
        ++I;
    }
    // Accumulate the magnitude unsigned; the negative limit is one larger.
    const uint64 Limit = bNegative ? static_cast<uint64>(INT64_MAX) + 1 : static_cast<uint64>(INT64_MAX);
    uint64 Magnitude = 0;
    bool bOverflow = false;
    for (; I < Text.size() && IsDigit(Text[I]); ++I)
    {
        const uint64 Digit = static_cast<uint64>(Text[I] - u'0');
        if (!bOverflow && Magnitude > (Limit - Digit) / 10)
        {
            bOverflow = true;
        }
        if (!bOverflow)
        {
            Magnitude = Magnitude * 10 + Digit;
        }
    }
    if (bOverflow)
    {
        return bNegative ? INT64_MIN : INT64_MAX;
    }
    return bNegative ? static_cast<int64>(0 - Magnitude) : static_cast<int64>(Magnitude);
}
} // namespace

int32 HashSeedText(std::string_view Text)
{
    const std::u16string Units = Utf8ToUtf16(Text);
    std::size_t Begin = 0;
    std::size_t End = Units.size();
    while (Begin < End && IsSeedWhiteSpace(Units[Begin]))
    {
        ++Begin;
    }
    while (End > Begin && IsSeedWhiteSpace(Units[End - 1]))
    {
        --End;
    }
    std::u16string Trimmed = Units.substr(Begin, End - Begin);

    if (ReadsAsNumber(Trimmed))
    {
        return static_cast<int32>(static_cast<uint32>(static_cast<uint64>(ParseLeadingInteger(Trimmed))));
    }

    for (char16_t& C : Trimmed)
    {
        if (C >= u'A' && C <= u'Z')
        {
            C = static_cast<char16_t>(C - u'A' + u'a');
        }
    }
    FQuarnHasher H;
    H.Utf16(Trimmed);
    H.MultiplyByPrime();
    return H.Fold();
}
