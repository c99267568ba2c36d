#pragma once

#include <utility>

// Wraps a plain record's fields so that move assignment to itself leaves the record
// unchanged. The standard containers empty themselves on self-move, which would lose
// a layout's arrays on an innocent `A = std::move(A)`. Copy and move construction and
// copy assignment stay the members' own.
template <class TFields>
struct TValueRecord : TFields
{
    TValueRecord() = default;
    TValueRecord(const TValueRecord&) = default;
    TValueRecord(TValueRecord&&) noexcept = default;
    TValueRecord& operator=(const TValueRecord&) = default;

    TValueRecord& operator=(TValueRecord&& Other) noexcept
    {
        if (this != &Other)
        {
            TFields::operator=(std::move(static_cast<TFields&>(Other)));
        }
        return *this;
    }
};
