#pragma once

#include "Core/CoreTypes.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

// A name: compares and hashes ignoring ASCII case but keeps the spelling it was
// made with. It holds its own text and needs no global table, so names can be made
// on any thread. An empty name, or one spelled "None" in any case, is the none name
// and reads "None".
class FName
{
public:
    FName() = default;
    FName(const char* Text) : Text_(Text ? Text : "") { Normalise(); }
    FName(std::string_view Text) : Text_(Text) { Normalise(); }
    FName(const FString& Text) : Text_(Text) { Normalise(); }

    FName(const FName&) = default;
    FName(FName&&) noexcept = default;
    FName& operator=(const FName&) = default;
    // Self-move keeps the name (a moved-to-itself std::string would empty it).
    FName& operator=(FName&& Other) noexcept
    {
        if (this != &Other)
        {
            Text_ = std::move(Other.Text_);
        }
        return *this;
    }

    bool IsNone() const { return Text_.empty(); }

    // The name's own spelling, or "None" for the none name.
    FString ToString() const { return Text_.empty() ? FString("None") : Text_; }

    // The spelling as made, empty for the none name.
    const FString& GetPlainText() const { return Text_; }

    friend bool operator==(const FName& A, const FName& B) { return Compare(A, B) == 0; }
    friend bool operator!=(const FName& A, const FName& B) { return Compare(A, B) != 0; }

    // Total order ignoring ASCII case.
    friend bool operator<(const FName& A, const FName& B) { return Compare(A, B) < 0; }

    static int Compare(const FName& A, const FName& B);

    std::size_t Hash() const;

private:
    void Normalise();

    FString Text_;
};

template <>
struct std::hash<FName>
{
    std::size_t operator()(const FName& Name) const noexcept { return Name.Hash(); }
};
