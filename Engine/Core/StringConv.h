#pragma once

#include "Core/CoreTypes.h"

#include <string>
#include <string_view>

// Text conversions between the engine's UTF-8 strings and 16-bit code units.
// Malformed UTF-8 (stray continuation bytes, overlong forms, surrogates encoded in
// UTF-8, values above U+10FFFF, truncated sequences) turns into U+FFFD, one per bad
// byte, so every input converts.
std::u16string Utf8ToUtf16(std::string_view Utf8);

// Unpaired surrogates become U+FFFD.
FString Utf16ToUtf8(std::u16string_view Utf16);
