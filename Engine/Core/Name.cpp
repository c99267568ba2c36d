/*
 * Folds ASCII case during each comparison and hash rather than in storage, so the two agree while
 * the original spelling survives. Both rely on the constructors having already reduced "None" to
 * empty text.
 */
#include "Core/Name.h"

#include <algorithm>

namespace
{
char LowerAscii(char C)
{
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}
} // namespace

void FName::Normalise()
{
    // "None" in any case is the none name, like the empty text.
    if (Text_.size() == 4 && LowerAscii(Text_[0]) == 'n' && LowerAscii(Text_[1]) == 'o' &&
        LowerAscii(Text_[2]) == 'n' && LowerAscii(Text_[3]) == 'e')
    {
        Text_.clear();
    }
}

int FName::Compare(const FName& A, const FName& B)
{
    const std::size_t Count = std::min(A.Text_.size(), B.Text_.size());
    for (std::size_t I = 0; I < Count; ++I)
    {
        // Unsigned bytes put non-ASCII characters after ASCII ones whether or not the platform's
        // char is signed.
        const unsigned char CA = static_cast<unsigned char>(LowerAscii(A.Text_[I]));
        const unsigned char CB = static_cast<unsigned char>(LowerAscii(B.Text_[I]));
        if (CA != CB)
        {
            return CA < CB ? -1 : 1;
        }
    }
    // The common prefix matched, so the shorter name sorts first: "Door" before "door2", and the
    // none name before any other.
    if (A.Text_.size() == B.Text_.size())
    {
        return 0;
    }
    return A.Text_.size() < B.Text_.size() ? -1 : 1;
}

std::size_t FName::Hash() const
{
    // FNV-1a over the lower-cased bytes, so equal names hash equally.
    uint64 H = 0xcbf29ce484222325ull;
    for (char C : Text_)
    {
        H = (H ^ static_cast<unsigned char>(LowerAscii(C))) * 0x100000001b3ull;
    }
    return static_cast<std::size_t>(H);
}
