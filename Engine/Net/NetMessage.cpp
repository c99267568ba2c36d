/*
 * Turns network messages into packets and back. A packet is one kind byte followed by that
 * message's fields in a fixed order. EncodeNetMessage checks the message, writes it through
 * FWriter and then bounds the total size; DecodeNetMessage bounds the size, reads the fields
 * through FReader, refuses leftover bytes and then runs the same checks. The field order lives in
 * two places, the visitor in EncodeNetMessage and ReadPayload, and a change to one must be matched
 * in the other. On failure both calls give a reason and leave the caller's output untouched.
 */
#include "Net/NetMessage.h"

#include "Core/Format.h"
#include "Core/Name.h"
#include "Core/StringConv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Whether Text is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF) without NUL bytes.
bool IsCleanUtf8(const uint8* Text, std::size_t Size)
{
    const std::string_view View(reinterpret_cast<const char*>(Text), Size);
    // A zero byte is well-formed UTF-8, so it has to be looked for separately.
    return View.find('\0') == std::string_view::npos && IsValidUtf8(View);
}

bool IsFinite(float V)
{
    return std::isfinite(V);
}

// Field checks shared by the writer and the reader, so that both hold one rule.
bool CheckString(const FString& Text, uint32 MaxBytes, bool bAllowEmpty, const char* What, FString& OutError)
{
    // The limit counts bytes, not characters, and is tested first so that an oversized text is
    // refused without being scanned.
    if (Text.size() > MaxBytes)
    {
        OutError = Printf("%s is %zu bytes, more than %u", What, Text.size(), MaxBytes);
        return false;
    }
    if (Text.empty() && !bAllowEmpty)
    {
        OutError = Printf("%s is empty", What);
        return false;
    }
    if (!IsCleanUtf8(reinterpret_cast<const uint8*>(Text.data()), Text.size()))
    {
        OutError = Printf("%s is not clean UTF-8", What);
        return false;
    }
    return true;
}

bool CheckNetId(FNetId Id, FString& OutError)
{
    if (Id == NetIdNone)
    {
        OutError = "net id 0";
        return false;
    }
    return true;
}

// A field is named either by index or by name, never both. FWriter sends just the index of a field
// given by index, so a name beside it would be lost on the way; the check refuses that instead.
bool CheckField(const FNetFieldRef& Field, const char* What, FString& OutError)
{
    if (Field.IsByIndex())
    {
        if (static_cast<uint32>(Field.Index) > FNetLimits::MaxFieldIndex)
        {
            OutError = Printf("%s index %d is above %u", What, Field.Index, FNetLimits::MaxFieldIndex);
            return false;
        }
        if (!Field.Name.empty())
        {
            OutError = Printf("%s given by index also carries a name", What);
            return false;
        }
        return true;
    }
    // A field given by name must hold exactly -1 as its index; other values that do not count as
    // an index are refused here.
    if (Field.Index != -1)
    {
        OutError = Printf("%s index %d", What, Field.Index);
        return false;
    }
    return CheckString(Field.Name, FNetLimits::MaxNameBytes, false, What, OutError);
}

// bAllowNone separates the two callers: a spawn may come without properties, an update may not.
bool CheckProperties(const std::vector<FNetProperty>& Properties, bool bAllowNone, FString& OutError)
{
    if (Properties.size() > FNetLimits::MaxPropertiesPerMessage)
    {
        OutError = Printf("%zu properties, more than %u", Properties.size(), FNetLimits::MaxPropertiesPerMessage);
        return false;
    }
    if (Properties.empty() && !bAllowNone)
    {
        OutError = "a property update without properties";
        return false;
    }
    // Copies are sorted, so the message keeps its own property order. Indices and names are
    // compared only among themselves, since matching an index to a name would need the class.
    std::vector<int32> Indices;
    std::vector<FName> Names;
    for (const FNetProperty& Property : Properties)
    {
        if (!CheckField(Property.Field, "property", OutError) ||
            !CheckString(Property.Json, FNetLimits::MaxJsonBytes, false, "property value", OutError))
        {
            return false;
        }
        if (Property.Field.IsByIndex())
        {
            Indices.push_back(Property.Field.Index);
        }
        else
        {
            // The name becomes an FName only after CheckField has passed its length and its UTF-8.
            Names.emplace_back(Property.Field.Name);
        }
    }
    std::sort(Indices.begin(), Indices.end());
    // Sorting puts equal indices side by side: 4, 2, 4 becomes 2, 4, 4, and the pair of 4s is
    // found.
    if (std::adjacent_find(Indices.begin(), Indices.end()) != Indices.end())
    {
        OutError = "a property index given twice";
        return false;
    }
    // Names compare as the object layer's names do: ignoring ASCII case.
    std::sort(Names.begin(), Names.end());
    if (std::adjacent_find(Names.begin(), Names.end()) != Names.end())
    {
        OutError = "a property name given twice";
        return false;
    }
    return true;
}

// FReader::Float accepts whatever bits arrive, so this is where NaN and infinity are stopped. What
// names the group of values, not the single component.
bool CheckFinite(std::initializer_list<float> Values, const char* What, FString& OutError)
{
    for (const float V : Values)
    {
        if (!IsFinite(V))
        {
            OutError = Printf("%s is not finite", What);
            return false;
        }
    }
    return true;
}

// Asks only that the numbers are finite; a rotation need not have unit length to pass. The first
// part that fails sets the error and the rest are skipped.
bool CheckTransform(const FTransform& T, FString& OutError)
{
    return CheckFinite({T.Rotation.X, T.Rotation.Y, T.Rotation.Z, T.Rotation.W}, "the rotation", OutError) &&
           CheckFinite({T.Translation.X, T.Translation.Y, T.Translation.Z}, "the location", OutError) &&
           CheckFinite({T.Scale3D.X, T.Scale3D.Y, T.Scale3D.Z}, "the scale", OutError);
}

// The sequence number is not judged here: any 32-bit value passes.
bool CheckMovement(const FNetMovement& M, FString& OutError)
{
    return CheckNetId(M.NetId, OutError) &&
           CheckFinite({M.Location.X, M.Location.Y, M.Location.Z}, "the location", OutError) &&
           CheckFinite({M.Rotation.Pitch, M.Rotation.Yaw, M.Rotation.Roll}, "the rotation", OutError) &&
           CheckFinite({M.Velocity.X, M.Velocity.Y, M.Velocity.Z}, "the velocity", OutError);
}

// Every check a message must pass, before it is written and after it is read.
bool CheckMessage(const FNetMessage& Message, FString& OutError)
{
    // One overload per message type. std::visit does not compile when an alternative of
    // FNetMessage has no matching overload, so a new message type needs its rule here.
    struct FVisitor
    {
        FString& Error;
        // Any protocol version passes, here and in the welcome; this code only carries the number.
        bool operator()(const FNetHello&) const { return true; }
        bool operator()(const FNetWelcome& M) const
        {
            if (M.ConnectionId == NetConnectionNone)
            {
                Error = "connection id 0";
                return false;
            }
            return CheckString(M.MapName, FNetLimits::MaxNameBytes, true, "the map name", Error);
        }
        bool operator()(const FNetSpawnActor& M) const
        {
            if (!CheckNetId(M.NetId, Error))
            {
                return false;
            }
            // The two emptiness tests are equal when both texts are empty or both are filled, and
            // both cases are refused. With a class path and no stable name they are false and
            // true, which passes.
            if (M.ClassPath.empty() == M.StableName.empty())
            {
                Error = "a spawn needs exactly one of a class path and a stable name";
                return false;
            }
            // Empty is allowed for both texts because the test above has already made sure that
            // exactly one of them is filled.
            return CheckString(M.ClassPath, FNetLimits::MaxNameBytes, true, "the class path", Error) &&
                   CheckString(M.StableName, FNetLimits::MaxNameBytes, true, "the stable name", Error) &&
                   CheckTransform(M.Transform, Error) && CheckProperties(M.Properties, true, Error);
        }
        bool operator()(const FNetDestroyActor& M) const { return CheckNetId(M.NetId, Error); }
        bool operator()(const FNetPropertyUpdate& M) const
        {
            return CheckNetId(M.NetId, Error) && CheckProperties(M.Properties, false, Error);
        }
        bool operator()(const FNetRpc& M) const
        {
            // The arguments must be non-empty text, even for a function that takes none. They are
            // checked as text only; their JSON is not parsed here.
            return CheckNetId(M.NetId, Error) && CheckField(M.Function, "function", Error) &&
                   CheckString(M.Arguments, FNetLimits::MaxJsonBytes, false, "the arguments", Error);
        }
        bool operator()(const FNetMovement& M) const { return CheckMovement(M, Error); }
        bool operator()(const FNetDisconnect& M) const
        {
            return CheckString(M.Reason, FNetLimits::MaxReasonBytes, true, "the reason", Error);
        }
    };
    return std::visit(FVisitor{OutError}, Message);
}

// Appends to a vector it does not own, which must outlive it. It checks nothing itself and relies
// on CheckMessage having passed the message first.
class FWriter
{
public:
    explicit FWriter(std::vector<uint8>& InOut) : Out(InOut) {}

    void Byte(uint8 V) { Out.push_back(V); }
    void Bool(bool V) { Out.push_back(V ? 1 : 0); }
    // Writes seven bits per byte, lowest group first, with the high bit set on each byte but the
    // last. 300 gives 0xAC (its low seven bits, 0x2C, plus the flag) and then 0x02. Values below
    // 128 take one byte, the largest take five.
    void Varint(uint32 V)
    {
        while (V >= 0x80)
        {
            Out.push_back(static_cast<uint8>(V | 0x80));
            V >>= 7;
        }
        Out.push_back(static_cast<uint8>(V));
    }
    void Float(float V)
    {
        // The bits are sent lowest byte first by shifting, so the packet does not depend on the
        // machine's byte order: 1.0, which is 0x3F800000, goes out as 00 00 80 3F. memcpy gets at
        // the bits without breaking the aliasing rules.
        uint32 Bits = 0;
        std::memcpy(&Bits, &V, sizeof(Bits));
        for (int32 I = 0; I < 4; ++I)
        {
            Out.push_back(static_cast<uint8>(Bits >> (8 * I)));
        }
    }
    void String(const FString& S)
    {
        // The length is in bytes and no terminator follows. The cast loses nothing, because
        // CheckString has already bounded the size.
        Varint(static_cast<uint32>(S.size()));
        Out.insert(Out.end(), S.begin(), S.end());
    }
    void Vector(const FVector& V)
    {
        Float(V.X);
        Float(V.Y);
        Float(V.Z);
    }
    void Field(const FNetFieldRef& F)
    {
        if (F.IsByIndex())
        {
            // Indices are sent one higher so that 0 is left to mean that a name follows: index 0
            // goes out as 1, index 127 as 128, which already takes two bytes.
            Varint(static_cast<uint32>(F.Index) + 1);
        }
        else
        {
            Varint(0);
            String(F.Name);
        }
    }
    void Properties(const std::vector<FNetProperty>& Properties)
    {
        Varint(static_cast<uint32>(Properties.size()));
        for (const FNetProperty& P : Properties)
        {
            Field(P.Field);
            String(P.Json);
        }
    }

private:
    std::vector<uint8>& Out;
};

// Reads fields front to back; the first failure sticks and every later read yields
// zeros, so a decoder can read a whole message and check once.
class FReader
{
public:
    // Only borrows the bytes; they must stay valid while the reader is used.
    FReader(const uint8* InData, std::size_t InSize) : Data(InData), Size(InSize) {}

    // An empty error text means success, so a reason passed to Fail must not be empty.
    bool Ok() const { return Error.empty(); }
    const FString& GetError() const { return Error; }
    bool AtEnd() const { return At == Size; }
    std::size_t Remaining() const { return Size - At; }

    void Fail(FString Reason)
    {
        // The first reason is kept because later failures may be mere consequences of it. Moving
        // to the end leaves nothing remaining for further reads.
        if (Error.empty())
        {
            Error = std::move(Reason);
        }
        At = Size;
    }

    // What is used only to name the field in the error text.
    uint8 Byte(const char* What)
    {
        if (!Ok())
        {
            return 0;
        }
        if (At >= Size)
        {
            Fail(Printf("truncated at %s", What));
            return 0;
        }
        return Data[At++];
    }
    bool Bool(const char* What)
    {
        const uint8 V = Byte(What);
        // Only 0 and 1 are taken, so each value has a single encoding, the one FWriter::Bool
        // produces.
        if (V > 1)
        {
            Fail(Printf("%s is %u, not a bool", What, V));
            return false;
        }
        return V == 1;
    }
    // Undoes FWriter::Varint: 0xAC 0x02 gives 0x2C, then 2 shifted left by 7, which is 44 + 256 =
    // 300.
    uint32 Varint(const char* What)
    {
        uint32 Value = 0;
        for (int32 I = 0; I < 5; ++I)
        {
            const uint8 B = Byte(What);
            if (!Ok())
            {
                return 0;
            }
            const uint32 Bits = B & 0x7F;
            // The fifth byte is shifted by 28, which leaves room for four bits; anything above
            // 0x0F would be shifted out and silently lost. The largest value is FF FF FF FF 0F.
            if (I == 4 && Bits > 0x0F)
            {
                Fail(Printf("%s overflows 32 bits", What));
                return 0;
            }
            Value |= Bits << (7 * I);
            if ((B & 0x80) == 0)
            {
                // A last byte of 0 after others adds nothing: 0x80 0x00 would be a second way to
                // write 0. A lone 0 byte is the proper form and passes.
                if (B == 0 && I > 0)
                {
                    Fail(Printf("%s is not in its shortest form", What));
                    return 0;
                }
                return Value;
            }
        }
        // Reached when the fifth byte still announces another one.
        Fail(Printf("%s overflows 32 bits", What));
        return 0;
    }
    float Float(const char* What)
    {
        uint32 Bits = 0;
        for (int32 I = 0; I < 4; ++I)
        {
            Bits |= static_cast<uint32>(Byte(What)) << (8 * I);
        }
        float V = 0.0f;
        std::memcpy(&V, &Bits, sizeof(V));
        return V;
    }
    // The length is checked against the bound and the bytes left before anything is
    // allocated; the content is checked with the message.
    FString String(uint32 MaxBytes, const char* What)
    {
        const uint32 Length = Varint(What);
        if (!Ok())
        {
            return FString();
        }
        if (Length > MaxBytes)
        {
            Fail(Printf("%s is %u bytes, more than %u", What, Length, MaxBytes));
            return FString();
        }
        // A length within its limit can still run past the packet, so this must come before the
        // bytes at Data + At are touched.
        if (Length > Remaining())
        {
            Fail(Printf("truncated in %s", What));
            return FString();
        }
        FString S(reinterpret_cast<const char*>(Data + At), Length);
        At += Length;
        return S;
    }
    FVector Vector(const char* What)
    {
        FVector V;
        V.X = Float(What);
        V.Y = Float(What);
        V.Z = Float(What);
        return V;
    }
    FNetFieldRef Field(const char* What)
    {
        const uint32 Tag = Varint(What);
        if (!Ok())
        {
            return FNetFieldRef();
        }
        if (Tag == 0)
        {
            return FNetFieldRef::ByName(String(FNetLimits::MaxNameBytes, What));
        }
        // Tested while still unsigned, so a huge tag is refused before the cast below could turn
        // it into a negative index.
        if (Tag - 1 > FNetLimits::MaxFieldIndex)
        {
            Fail(Printf("%s index %u is above %u", What, Tag - 1, FNetLimits::MaxFieldIndex));
            return FNetFieldRef();
        }
        return FNetFieldRef::ByIndex(static_cast<int32>(Tag - 1));
    }
    std::vector<FNetProperty> Properties()
    {
        std::vector<FNetProperty> Out;
        const uint32 Count = Varint("the property count");
        if (!Ok())
        {
            return Out;
        }
        // A property takes at least three bytes (field tag, value length, one value
        // byte), so a count the packet cannot hold is refused before anything is
        // reserved.
        if (Count > FNetLimits::MaxPropertiesPerMessage)
        {
            Fail(Printf("%u properties, more than %u", Count, FNetLimits::MaxPropertiesPerMessage));
            return Out;
        }
        // With 10 bytes left there is room for at most 3 properties, so a count of 4 is refused.
        // This ties the reserve below to the real packet size, not to the sender's claim.
        if (Count > Remaining() / 3)
        {
            Fail("truncated in the properties");
            return Out;
        }
        Out.reserve(Count);
        // Stops at the first failure. The last entry may then be half read, but the error held by
        // the reader makes DecodeNetMessage drop the whole message.
        for (uint32 I = 0; I < Count && Ok(); ++I)
        {
            FNetProperty P;
            P.Field = Field("a property");
            P.Json = String(FNetLimits::MaxJsonBytes, "a property value");
            Out.push_back(std::move(P));
        }
        return Out;
    }

private:
    const uint8* Data;
    std::size_t Size;
    // Never passes Size: Byte moves it only while bytes are left, String by no more than remains,
    // and Fail sets it to Size. Remaining() therefore cannot wrap below zero.
    std::size_t At = 0;
    FString Error;
};

// Reads the fields that follow the kind byte. The result only says whether the kind has a case
// here; a truncated or malformed field still returns true and shows up in R.Ok(). Values are taken
// as they come, since CheckMessage judges them afterwards.
bool ReadPayload(ENetMessageKind Kind, FReader& R, FNetMessage& Out)
{
    switch (Kind)
    {
    case ENetMessageKind::Hello:
    {
        FNetHello M;
        M.ProtocolVersion = R.Varint("the protocol version");
        Out = M;
        return true;
    }
    case ENetMessageKind::Welcome:
    {
        FNetWelcome M;
        M.ProtocolVersion = R.Varint("the protocol version");
        M.ConnectionId = R.Varint("the connection id");
        M.MapName = R.String(FNetLimits::MaxNameBytes, "the map name");
        Out = std::move(M);
        return true;
    }
    case ENetMessageKind::SpawnActor:
    {
        FNetSpawnActor M;
        M.NetId = R.Varint("the net id");
        M.ClassPath = R.String(FNetLimits::MaxNameBytes, "the class path");
        M.StableName = R.String(FNetLimits::MaxNameBytes, "the stable name");
        M.bOwnedByRecipient = R.Bool("the owner flag");
        M.Transform.Rotation.X = R.Float("the rotation");
        M.Transform.Rotation.Y = R.Float("the rotation");
        M.Transform.Rotation.Z = R.Float("the rotation");
        M.Transform.Rotation.W = R.Float("the rotation");
        M.Transform.Translation = R.Vector("the location");
        M.Transform.Scale3D = R.Vector("the scale");
        M.Properties = R.Properties();
        Out = std::move(M);
        return true;
    }
    case ENetMessageKind::DestroyActor:
    {
        FNetDestroyActor M;
        M.NetId = R.Varint("the net id");
        Out = M;
        return true;
    }
    case ENetMessageKind::PropertyUpdate:
    {
        FNetPropertyUpdate M;
        M.NetId = R.Varint("the net id");
        M.Properties = R.Properties();
        Out = std::move(M);
        return true;
    }
    case ENetMessageKind::ReliableRpc:
    case ENetMessageKind::UnreliableRpc:
    {
        FNetRpc M;
        // Reliability is not a field in the packet; the kind byte carries it, and
        // GetNetMessageKind makes the same choice in the other direction.
        M.bReliable = Kind == ENetMessageKind::ReliableRpc;
        M.NetId = R.Varint("the net id");
        M.Function = R.Field("the function");
        M.Arguments = R.String(FNetLimits::MaxJsonBytes, "the arguments");
        Out = std::move(M);
        return true;
    }
    case ENetMessageKind::Movement:
    {
        FNetMovement M;
        M.NetId = R.Varint("the net id");
        M.Sequence = R.Varint("the sequence");
        M.Location = R.Vector("the location");
        M.Rotation.Pitch = R.Float("the rotation");
        M.Rotation.Yaw = R.Float("the rotation");
        M.Rotation.Roll = R.Float("the rotation");
        M.Velocity = R.Vector("the velocity");
        Out = M;
        return true;
    }
    case ENetMessageKind::Disconnect:
    {
        FNetDisconnect M;
        M.Reason = R.String(FNetLimits::MaxReasonBytes, "the reason");
        Out = std::move(M);
        return true;
    }
    }
    // Reached only for a value without a case above; Out is then left as it was.
    return false;
}
} // namespace

// Returns string literals, so the pointer stays valid and must not be freed. DecodeNetMessage puts
// this name in front of its errors.
const char* LexToString(ENetMessageKind Kind)
{
    switch (Kind)
    {
    case ENetMessageKind::Hello: return "Hello";
    case ENetMessageKind::Welcome: return "Welcome";
    case ENetMessageKind::SpawnActor: return "SpawnActor";
    case ENetMessageKind::DestroyActor: return "DestroyActor";
    case ENetMessageKind::PropertyUpdate: return "PropertyUpdate";
    case ENetMessageKind::ReliableRpc: return "ReliableRpc";
    case ENetMessageKind::UnreliableRpc: return "UnreliableRpc";
    case ENetMessageKind::Movement: return "Movement";
    case ENetMessageKind::Disconnect: return "Disconnect";
    }
    return "Unknown";
}

ENetChannelType GetNetMessageChannel(ENetMessageKind Kind)
{
    // Reliable is the fallback: a kind not named here goes that way, so a new unreliable kind has
    // to be added to this test.
    return (Kind == ENetMessageKind::UnreliableRpc || Kind == ENetMessageKind::Movement) ? ENetChannelType::Unreliable
                                                                                          : ENetChannelType::Reliable;
}

ENetMessageKind GetNetMessageKind(const FNetMessage& Message)
{
    struct FVisitor
    {
        ENetMessageKind operator()(const FNetHello&) const { return ENetMessageKind::Hello; }
        ENetMessageKind operator()(const FNetWelcome&) const { return ENetMessageKind::Welcome; }
        ENetMessageKind operator()(const FNetSpawnActor&) const { return ENetMessageKind::SpawnActor; }
        ENetMessageKind operator()(const FNetDestroyActor&) const { return ENetMessageKind::DestroyActor; }
        ENetMessageKind operator()(const FNetPropertyUpdate&) const { return ENetMessageKind::PropertyUpdate; }
        ENetMessageKind operator()(const FNetRpc& M) const
        {
            // The one type that maps to two kinds, so the answer depends on the message's content
            // and not only on its type.
            return M.bReliable ? ENetMessageKind::ReliableRpc : ENetMessageKind::UnreliableRpc;
        }
        ENetMessageKind operator()(const FNetMovement&) const { return ENetMessageKind::Movement; }
        ENetMessageKind operator()(const FNetDisconnect&) const { return ENetMessageKind::Disconnect; }
    };
    return std::visit(FVisitor{}, Message);
}

// Shortens a reason to the byte limit without cutting a character in half, since half a character
// would fail the UTF-8 check when the message is encoded.
FString ClipNetReason(const FString& Reason)
{
    if (Reason.size() <= FNetLimits::MaxReasonBytes)
    {
        return Reason;
    }
    std::size_t Length = FNetLimits::MaxReasonBytes;
    // Looks at the first byte that would be dropped; the text is longer than the limit, so that
    // byte exists. If it has the form 10xxxxxx, the cut lies inside a character and moves back to
    // its start. With a limit of 10 and a three-byte character at bytes 8 to 10, Length goes 10,
    // 9, 8 and bytes 0 to 7 are kept.
    while (Length > 0 && (static_cast<uint8>(Reason[Length]) & 0xC0) == 0x80)
    {
        --Length;
    }
    return Reason.substr(0, Length);
}

bool EncodeNetMessage(const FNetMessage& Message, std::vector<uint8>& Out, FString& OutError)
{
    if (!CheckMessage(Message, OutError))
    {
        return false;
    }
    // Built in a local buffer, so that a message found too large at the end leaves Out as it was.
    std::vector<uint8> Bytes;
    FWriter W(Bytes);
    W.Byte(static_cast<uint8>(GetNetMessageKind(Message)));
    struct FVisitor
    {
        FWriter& W;
        void operator()(const FNetHello& M) const { W.Varint(M.ProtocolVersion); }
        void operator()(const FNetWelcome& M) const
        {
            W.Varint(M.ProtocolVersion);
            W.Varint(M.ConnectionId);
            W.String(M.MapName);
        }
        void operator()(const FNetSpawnActor& M) const
        {
            W.Varint(M.NetId);
            W.String(M.ClassPath);
            W.String(M.StableName);
            W.Bool(M.bOwnedByRecipient);
            W.Float(M.Transform.Rotation.X);
            W.Float(M.Transform.Rotation.Y);
            W.Float(M.Transform.Rotation.Z);
            W.Float(M.Transform.Rotation.W);
            W.Vector(M.Transform.Translation);
            W.Vector(M.Transform.Scale3D);
            W.Properties(M.Properties);
        }
        void operator()(const FNetDestroyActor& M) const { W.Varint(M.NetId); }
        void operator()(const FNetPropertyUpdate& M) const
        {
            W.Varint(M.NetId);
            W.Properties(M.Properties);
        }
        void operator()(const FNetRpc& M) const
        {
            W.Varint(M.NetId);
            W.Field(M.Function);
            W.String(M.Arguments);
        }
        void operator()(const FNetMovement& M) const
        {
            W.Varint(M.NetId);
            W.Varint(M.Sequence);
            W.Vector(M.Location);
            W.Float(M.Rotation.Pitch);
            W.Float(M.Rotation.Yaw);
            W.Float(M.Rotation.Roll);
            W.Vector(M.Velocity);
        }
        void operator()(const FNetDisconnect& M) const { W.String(M.Reason); }
    };
    std::visit(FVisitor{W}, Message);
    // Has to be tested after writing: each field may be within its own limit while many properties
    // together exceed the limit for a message.
    if (Bytes.size() > FNetLimits::MaxMessageBytes)
    {
        OutError = Printf("the message is %zu bytes, more than %u", Bytes.size(), FNetLimits::MaxMessageBytes);
        return false;
    }
    // Replaces what Out held; nothing is appended to it.
    Out = std::move(Bytes);
    return true;
}

bool DecodeNetMessage(const uint8* Data, std::size_t Size, FNetMessage& Out, FString& OutError)
{
    if (Size == 0 || Data == nullptr)
    {
        OutError = "an empty packet";
        return false;
    }
    if (Size > FNetLimits::MaxMessageBytes)
    {
        OutError = Printf("a packet of %zu bytes, more than %u", Size, FNetLimits::MaxMessageBytes);
        return false;
    }
    const uint8 KindByte = Data[0];
    // Kinds are numbered from 1, so a zero byte is refused too. The cast below relies on this
    // range.
    if (KindByte < 1 || KindByte > NetMessageKindCount)
    {
        OutError = Printf("unknown message kind %u", KindByte);
        return false;
    }
    const ENetMessageKind Kind = static_cast<ENetMessageKind>(KindByte);
    FReader R(Data + 1, Size - 1);
    FNetMessage Message;
    ReadPayload(Kind, R, Message);
    // Without this test a packet with extra bytes at its end would be accepted as if it were the
    // plain message.
    if (R.Ok() && !R.AtEnd())
    {
        // Remaining() is evaluated while the text is built, before Fail moves the reader to the
        // end, so the count is the true one.
        R.Fail(Printf("%zu bytes after the end of the message", R.Remaining()));
    }
    FString Error = R.GetError();
    if (Error.empty())
    {
        // The result can be ignored because every check that fails also sets its error text, and
        // the test below goes by that text.
        CheckMessage(Message, Error);
    }
    if (!Error.empty())
    {
        // The kind is put in front to place the error, as in "Movement: the location is not
        // finite".
        OutError = Printf("%s: %s", LexToString(Kind), Error.c_str());
        return false;
    }
    Out = std::move(Message);
    return true;
}
