#pragma once

#include "Core/CoreTypes.h"

#include <string>
#include <cstddef>
#include <string_view>

// Text conversions between the engine's UTF-8 strings and 16-bit code units.
// Malformed UTF-8 (stray continuation bytes, overlong forms, surrogates encoded in
// UTF-8, values above U+10FFFF, truncated sequences) turns into U+FFFD, one per bad
// byte, so every input converts.
std::u16string Utf8ToUtf16(std::string_view Utf8);

// Decodes the code point at Index and moves Index past it. On a malformed sequence
// (stray continuation, overlong form, encoded surrogate, above U+10FFFF, truncated)
// returns false and leaves Index where it was.
bool DecodeUtf8(std::string_view Utf8, std::size_t& Index, char32_t& CodePoint);

// Whether the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view Utf8);

// Unpaired surrogates become U+FFFD.
FString Utf16ToUtf8(std::u16string_view Utf16);
