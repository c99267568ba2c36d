/*
 * Checks and splits the text form of network addresses, and prints addresses and channels.
 * ParseNetAddress cuts HOST:PORT in two and leaves the halves to IsValidNetHost and ParseNetPort.
 * The parsed results are written only on success.
 */
#include "Net/NetTypes.h"

#include "Core/Format.h"

const char* LexToString(ENetChannelType Channel)
{
    return Channel == ENetChannelType::Reliable ? "reliable" : "unreliable";
}

FString FNetAddress::ToString() const
{
    return Printf("%s:%u", Host.c_str(), static_cast<unsigned>(Port));
}

bool IsValidNetHost(std::string_view Host, FString& OutError)
{
    if (Host.empty())
    {
        OutError = "the host is empty";
        return false;
    }
    if (Host.size() > 253)
    {
        OutError = "the host is longer than 253 characters";
        return false;
    }
    // The loop below accepts '-' and '.' at any position, so the first character needs its own
    // check.
    if (Host.front() == '-' || Host.front() == '.')
    {
        OutError = Printf("the host '%.*s' starts with '%c'", static_cast<int>(Host.size()), Host.data(), Host.front());
        return false;
    }
    for (const char C : Host)
    {
        const bool bOk = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '.' ||
                         C == '-';
        if (!bOk)
        {
            OutError = Printf("the host '%.*s' holds a character other than letters, digits, '.' and '-'",
                              static_cast<int>(Host.size()), Host.data());
            return false;
        }
    }
    return true;
}

bool ParseNetPort(std::string_view Text, uint16 MinPort, uint16& OutPort)
{
    // Five digits keep Value at 99999 or less, so it cannot overflow, and 70000 then fails the
    // range check. Leading zeros count: 00080 gives 80, but 000080 is refused.
    if (Text.empty() || Text.size() > 5)
    {
        return false;
    }
    uint32 Value = 0;
    for (const char C : Text)
    {
        if (C < '0' || C > '9')
        {
            return false;
        }
        Value = Value * 10 + static_cast<uint32>(C - '0');
    }
    if (Value < MinPort || Value > 65535)
    {
        return false;
    }
    OutPort = static_cast<uint16>(Value);
    return true;
}

bool ParseNetAddress(std::string_view Text, FNetAddress& OutAddress, FString& OutError)
{
    // The last colon splits the text, so a:b:80 gives the host a:b, which is then refused for its
    // colon.
    const std::size_t Colon = Text.rfind(':');
    if (Colon == std::string_view::npos)
    {
        OutError = "expected HOST:PORT";
        return false;
    }
    const std::string_view Host = Text.substr(0, Colon);
    if (!IsValidNetHost(Host, OutError))
    {
        return false;
    }
    uint16 Port = 0;
    // Port 0 is refused here because it names no port that can be connected to.
    if (!ParseNetPort(Text.substr(Colon + 1), 1, Port))
    {
        OutError = "the port must be a number from 1 to 65535";
        return false;
    }
    OutAddress.Host = FString(Host);
    OutAddress.Port = Port;
    return true;
}
