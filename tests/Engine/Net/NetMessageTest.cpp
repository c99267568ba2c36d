/*
 * Exercises the network message codec from both directions with hand-built values and hand-built
 * bytes. Valid messages come from one corpus, which the round-trip test encodes and decodes and
 * which the fuzz test uses as raw material for mutated packets. Two tables then list what the
 * encoder and the decoder must refuse, matching part of the error text and checking that the
 * output argument is left as it was. Fixed byte sequences pin the wire layout, so a change that
 * alters encoder and decoder together still fails here. The remaining tests cover channel choice,
 * sequence wrap-around and the clipping of disconnect reasons.
 */
#include "Net/NetMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
// Uses a non-fatal check because a gtest ASSERT cannot be used in a function that returns a value.
// After a failed encode the caller still receives whatever the vector holds, so a caller that
// indexes the result has to check for emptiness first.
std::vector<uint8> Encode(const FNetMessage& Message)
{
    std::vector<uint8> Bytes;
    FString Error;
    EXPECT_TRUE(EncodeNetMessage(Message, Bytes, Error)) << Error;
    return Bytes;
}

// Takes ints so that hex values and character literals can share one list without narrowing
// errors; each value is cut to its low eight bits.
std::vector<uint8> Bytes(std::initializer_list<int> Values)
{
    std::vector<uint8> Out;
    for (const int V : Values)
    {
        Out.push_back(static_cast<uint8>(V));
    }
    return Out;
}

// Adds the raw characters without a length, so the caller must already have written the length
// prefix.
void Append(std::vector<uint8>& Out, std::string_view Text)
{
    Out.insert(Out.end(), Text.begin(), Text.end());
}

FNetProperty Prop(FNetFieldRef Field, FString Json)
{
    return FNetProperty{std::move(Field), std::move(Json)};
}

// This spawn is valid as it stands, with a class path and no stable name. The refusal tests copy
// it and break one thing at a time, so making it invalid here would blur which fault they trigger.
FNetSpawnActor SpawnedDoor()
{
    FNetSpawnActor M;
    M.NetId = 7;
    M.ClassPath = "/QuarnDungeon/Props/BP_Quarn_Door.BP_Quarn_Door_C";
    M.bOwnedByRecipient = false;
    M.Transform = FTransform(FRotator(0.0f, 90.0f, 0.0f), FVector(400.0f, -200.0f, 0.5f), FVector(1.0f, 1.0f, 2.0f));
    M.Properties = {Prop(FNetFieldRef::ByName("bOpen"), "true"), Prop(FNetFieldRef::ByIndex(3), "-1")};
    return M;
}

// One of every kind, with values at the edges of their ranges.
std::vector<FNetMessage> Corpus()
{
    // Everything added here must be encodable, because the round-trip and fuzz tests both pass it
    // through Encode. A message that ought to be refused belongs in the refusal tables instead.
    std::vector<FNetMessage> Out;
    Out.push_back(FNetHello{});
    Out.push_back(FNetHello{std::numeric_limits<uint32>::max()});
    Out.push_back(FNetWelcome{NetProtocolVersion, 1, "/Game/Maps/Dungeon"});
    Out.push_back(FNetWelcome{NetProtocolVersion, 0xFFFFFFFFu, ""});
    Out.push_back(SpawnedDoor());
    {
        FNetSpawnActor M;
        M.NetId = 0xFFFFFFFFu;
        M.StableName = "QuarnDungeon_1";
        M.bOwnedByRecipient = true;
        // These are finite extremes: negative zero, the largest float and the smallest denormal.
        // Any route through text or rounding could alter them, while copying the bits cannot.
        M.Transform.Translation = FVector(-0.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min());
        Out.push_back(M);
    }
    Out.push_back(FNetDestroyActor{300});
    {
        FNetPropertyUpdate M;
        M.NetId = 1;
        // The third value mixes UTF-8 characters of two, three and four bytes, so the length
        // prefix has to count bytes and not characters. The last property uses the highest index a
        // field may have.
        M.Properties = {Prop(FNetFieldRef::ByName("NetState"),
                             R"({"Seed":42,"Version":1,"Revision":3,"LayoutHash":-17})"),
                        Prop(FNetFieldRef::ByName("CollectedKeys"), "[0,2]"),
                        Prop(FNetFieldRef::ByIndex(0), "\"Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC\xF0\x9F\x97\x9D\""),
                        Prop(FNetFieldRef::ByIndex(static_cast<int32>(FNetLimits::MaxFieldIndex)), "0")};
        Out.push_back(M);
    }
    Out.push_back(FNetRpc{2, FNetFieldRef::ByName("ServerInteract"), "[{\"NetId\":9}]", true});
    Out.push_back(FNetRpc{2, FNetFieldRef::ByName("MulticastFlash"), "[]", false});
    Out.push_back(FNetRpc{2, FNetFieldRef::ByIndex(12), "[true]", true});
    Out.push_back(FNetMovement{5, 0xFFFFFFFFu, FVector(1.5f, -2.25f, 90.0f), FRotator(-10.0f, 179.5f, 0.0f),
                               FVector(600.0f, 0.0f, -980.0f)});
    Out.push_back(FNetDisconnect{""});
    Out.push_back(FNetDisconnect{"the server is full"});
    // Strings, counts and values exactly at their bounds.
    {
        FNetPropertyUpdate M;
        M.NetId = 3;
        // The indices differ because a message that names the same field twice is refused. This is
        // the largest count that passes; one more is the "too many" case of the encoder test.
        for (uint32 I = 0; I < FNetLimits::MaxPropertiesPerMessage; ++I)
        {
            M.Properties.push_back(Prop(FNetFieldRef::ByIndex(static_cast<int32>(I)), "1"));
        }
        Out.push_back(M);
    }
    {
        FNetPropertyUpdate M;
        M.NetId = 3;
        // The two quotes count towards the value's size, so the filler is two bytes shorter than
        // the bound and the whole value lands exactly on it.
        M.Properties = {Prop(FNetFieldRef::ByName(FString(FNetLimits::MaxNameBytes, 'n')),
                             "\"" + FString(FNetLimits::MaxJsonBytes - 2, 'j') + "\"")};
        Out.push_back(M);
    }
    Out.push_back(FNetDisconnect{FString(FNetLimits::MaxReasonBytes, 'r')});
    return Out;
}
} // namespace

TEST(NetMessage, EveryKindRoundTrips)
{
    for (const FNetMessage& Message : Corpus())
    {
        const std::vector<uint8> Encoded = Encode(Message);
        // Fatal, because the next line reads the first byte.
        ASSERT_FALSE(Encoded.empty());
        EXPECT_EQ(Encoded[0], static_cast<uint8>(GetNetMessageKind(Message)));
        FNetMessage Decoded;
        FString Error;
        ASSERT_TRUE(DecodeNetMessage(Encoded.data(), Encoded.size(), Decoded, Error))
            << LexToString(GetNetMessageKind(Message)) << ": " << Error;
        // Compares whole messages, so a field that the codec drops or swaps shows up here without
        // a check of its own.
        EXPECT_TRUE(Decoded == Message) << LexToString(GetNetMessageKind(Message));
        // Floats travel as their bits: -0 stays -0.
        if (const auto* Spawn = std::get_if<FNetSpawnActor>(&Message); Spawn && Spawn->StableName == "QuarnDungeon_1")
        {
            // Float comparison treats -0 and 0 as equal, so the sign has to be tested separately.
            EXPECT_TRUE(std::signbit(std::get<FNetSpawnActor>(Decoded).Transform.Translation.X));
        }
    }
}

TEST(NetMessage, KindsPickTheirChannel)
{
    EXPECT_EQ(GetNetMessageChannel(ENetMessageKind::Movement), ENetChannelType::Unreliable);
    EXPECT_EQ(GetNetMessageChannel(ENetMessageKind::UnreliableRpc), ENetChannelType::Unreliable);
    for (const ENetMessageKind Kind :
         {ENetMessageKind::Hello, ENetMessageKind::Welcome, ENetMessageKind::SpawnActor, ENetMessageKind::DestroyActor,
          ENetMessageKind::PropertyUpdate, ENetMessageKind::ReliableRpc, ENetMessageKind::Disconnect})
    {
        EXPECT_EQ(GetNetMessageChannel(Kind), ENetChannelType::Reliable) << LexToString(Kind);
    }
    // A remote call has two kinds, and its reliability flag decides between them. The channel
    // therefore follows from the message value and is not a separate argument.
    EXPECT_EQ(GetNetMessageKind(FNetRpc{1, FNetFieldRef::ByName("F"), "[]", false}), ENetMessageKind::UnreliableRpc);
}

TEST(NetMessage, MovementSequencesWrapAround)
{
    struct FCase
    {
        uint32 A;
        uint32 B;
        bool bNewer;
    };
    // The expected answers fit a wrapping difference: A is newer when A - B, taken modulo 2^32,
    // lies between 1 and 0x7FFFFFFF. For 3 against 0xFFFFFFF0 the difference is 19, so 3 is newer.
    // A difference of exactly 0x80000000 is half the range and counts as not newer, as does a
    // difference of 0.
    const FCase Cases[] = {
        {2, 1, true},           {1, 2, false},          {5, 5, false},
        {0, 0xFFFFFFFFu, true}, {0xFFFFFFFFu, 0, false}, {3, 0xFFFFFFF0u, true},
        {0x80000000u, 0, false}, {0x7FFFFFFFu, 0, true},
    };
    for (const FCase& C : Cases)
    {
        EXPECT_EQ(IsNewerNetSequence(C.A, C.B), C.bNewer) << C.A << " vs " << C.B;
    }
}

// Wire bytes worked out by hand from the format: kind byte, LEB128 varints, length-
// prefixed strings, little-endian floats.
TEST(NetMessage, WireFormatIsPinned)
{
    // The second byte is the default protocol version, so raising the version changes this
    // expectation too.
    EXPECT_EQ(Encode(FNetHello{}), Bytes({0x01, 0x01}));
    // 300 is 2 * 128 + 44. The low seven bits, 0x2C, go first with the continuation bit set,
    // giving 0xAC, and the remaining 2 follows.
    EXPECT_EQ(Encode(FNetDestroyActor{300}), Bytes({0x04, 0xAC, 0x02}));
    // Four bytes carry 28 bits, which leaves four bits, 0x0F, for the fifth. This is the longest
    // varint a 32-bit value can need.
    EXPECT_EQ(Encode(FNetDestroyActor{0xFFFFFFFFu}), Bytes({0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    EXPECT_EQ(Encode(FNetWelcome{1, 2, "M"}), Bytes({0x02, 0x01, 0x02, 0x01, 'M'}));

    FNetPropertyUpdate Update;
    Update.NetId = 5;
    Update.Properties = {Prop(FNetFieldRef::ByIndex(0), "1"), Prop(FNetFieldRef::ByName("bOpen"), "true")};
    // After the kind, net id and property count, a field starts with a varint that is its index
    // plus one, so index 0 is written as 0x01. A 0x00 in that place means that a length-prefixed
    // name follows, here the five bytes of "bOpen".
    std::vector<uint8> Expected = Bytes({0x05, 0x05, 0x02, 0x01, 0x01, '1', 0x00, 0x05});
    Append(Expected, "bOpen");
    Expected.push_back(0x04);
    Append(Expected, "true");
    EXPECT_EQ(Encode(Update), Expected);

    // The reliability flag has no byte of its own. Kind 0x07 already says unreliable, where 0x06
    // would say reliable.
    Expected = Bytes({0x07, 0x02, 0x00, 0x01, 'F', 0x02, '[', ']'});
    EXPECT_EQ(Encode(FNetRpc{2, FNetFieldRef::ByName("F"), "[]", false}), Expected);

    // 1.0f = 0x3F800000, -2.0f = 0xC0000000.
    const FNetMovement Move{1, 128, FVector(1.0f, 0.0f, -2.0f), FRotator(), FVector()};
    // The sequence 128 is the smallest value that needs two varint bytes, 0x80 0x01. The location
    // follows as three floats, so 1.0f appears as 00 00 80 3F.
    Expected = Bytes({0x08, 0x01, 0x80, 0x01, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0xC0});
    // Rotation and velocity are three zero floats each, 6 * 4 = 24 bytes. With the 16 bytes before
    // them the message is 40 bytes long.
    Expected.resize(Expected.size() + 24, 0);
    EXPECT_EQ(Encode(Move), Expected);
}

TEST(NetMessage, EncoderRefusesWhatADecoderWouldRefuse)
{
    // Wraps a property list in an otherwise valid update, so that the list is what a case tests.
    const auto Update = [](std::vector<FNetProperty> Properties) {
        FNetPropertyUpdate M;
        M.NetId = 1;
        M.Properties = std::move(Properties);
        return FNetMessage(M);
    };
    // A spawn must carry either a class path or a stable name. The door already has a class path,
    // so adding a name breaks the rule in one direction and clearing the path breaks it in the
    // other.
    FNetSpawnActor Both = SpawnedDoor();
    Both.StableName = "Door_1";
    FNetSpawnActor Neither = SpawnedDoor();
    Neither.ClassPath.clear();
    FNetSpawnActor NanSpawn = SpawnedDoor();
    NanSpawn.Transform.Scale3D.Y = std::numeric_limits<float>::quiet_NaN();
    std::vector<FNetProperty> TooMany;
    // The <= makes one property more than the limit allows.
    for (uint32 I = 0; I <= FNetLimits::MaxPropertiesPerMessage; ++I)
    {
        TooMany.push_back(Prop(FNetFieldRef::ByIndex(static_cast<int32>(I)), "1"));
    }
    // Each of the five values is exactly at its own bound, so none is too long alone. Their sum is
    // what pushes the encoded message over the total size limit.
    std::vector<FNetProperty> TooBig;
    for (int32 I = 0; I < 5; ++I)
    {
        TooBig.push_back(Prop(FNetFieldRef::ByIndex(I), FString(FNetLimits::MaxJsonBytes, '1')));
    }
    // The factory functions set one form of reference, so the contradictory mix is made by writing
    // the name afterwards.
    FNetFieldRef IndexWithName = FNetFieldRef::ByIndex(1);
    IndexWithName.Name = "X";

    struct FCase
    {
        const char* Label;
        FNetMessage Message;
        // Part of the error text. Matching a fragment ties a case to the intended rule while
        // leaving the rest of the wording free to change.
        const char* Expected;
    };
    // Names are compared without regard to case, which is why "bOpen" and "BOPEN" count as the
    // same field. The explicit length of 3 in the NUL case matters, since a plain C string would
    // end at the "a" and be valid. Property values and call arguments may not be empty, whereas
    // the corpus shows that an empty disconnect reason is allowed.
    const FCase Cases[] = {
        {"net id 0", FNetDestroyActor{0}, "net id 0"},
        {"welcome id 0", FNetWelcome{1, 0, ""}, "connection id 0"},
        {"class and name", Both, "exactly one"},
        {"neither class nor name", Neither, "exactly one"},
        {"NaN scale", NanSpawn, "scale is not finite"},
        {"infinite velocity",
         FNetMovement{1, 0, FVector(), FRotator(), FVector(0.0f, std::numeric_limits<float>::infinity(), 0.0f)},
         "velocity is not finite"},
        {"empty update", Update({}), "without properties"},
        {"too many", Update(TooMany), "more than 1024"},
        {"too big", Update(TooBig), "message is"},
        {"empty value", Update({Prop(FNetFieldRef::ByIndex(0), "")}), "value is empty"},
        {"long name", Update({Prop(FNetFieldRef::ByName(FString(FNetLimits::MaxNameBytes + 1, 'n')), "1")}),
         "more than 1024"},
        {"empty name", Update({Prop(FNetFieldRef::ByName(""), "1")}), "is empty"},
        {"index too high", Update({Prop(FNetFieldRef::ByIndex(65536), "1")}), "above 65535"},
        {"index and name", Update({Prop(IndexWithName, "1")}), "also carries a name"},
        {"twice by index", Update({Prop(FNetFieldRef::ByIndex(2), "1"), Prop(FNetFieldRef::ByIndex(2), "2")}),
         "index given twice"},
        {"twice by name", Update({Prop(FNetFieldRef::ByName("bOpen"), "1"), Prop(FNetFieldRef::ByName("BOPEN"), "2")}),
         "name given twice"},
        {"NUL", FNetDisconnect{FString("a\0b", 3)}, "not clean UTF-8"},
        {"bad UTF-8", FNetDisconnect{"\xC3"}, "not clean UTF-8"},
        {"empty arguments", FNetRpc{1, FNetFieldRef::ByName("F"), "", true}, "arguments is empty"},
        {"long reason", FNetDisconnect{FString(FNetLimits::MaxReasonBytes + 1, 'r')}, "more than 1024"},
    };
    for (const FCase& C : Cases)
    {
        // Starts with a marker byte so that a refused message that cleared the buffer, or left
        // half an encoding in it, would be noticed below.
        std::vector<uint8> Out = {0xAA};
        FString Error;
        EXPECT_FALSE(EncodeNetMessage(C.Message, Out, Error)) << C.Label;
        EXPECT_NE(Error.find(C.Expected), FString::npos) << C.Label << ": " << Error;
        EXPECT_EQ(Out, Bytes({0xAA})) << C.Label;
    }
}

// Each packet is meant to reach one particular check, so bytes in front of the fault have to stay
// valid. When the format gains a field, the later bytes of many rows shift and the rows must be
// rebuilt, or they will fail for another reason than their label says.
TEST(NetMessage, DecoderRejectsBadPackets)
{
    // The head must end with the length of the text's first part. For "same name twice" the text
    // supplies the name "A", the length 1 and the value "2". Its literal is split after \x01
    // because the compiler would otherwise read the 2 as part of the hex escape.
    const auto WithString = [](std::initializer_list<int> Head, std::string_view Text) {
        std::vector<uint8> Out = Bytes(Head);
        Append(Out, Text);
        return Out;
    };
    // A spawn with a valid head up to the owner flag: kind, net id 1, class "C", no name.
    const std::vector<uint8> SpawnHead = Bytes({0x03, 0x01, 0x01, 'C', 0x00});
    // Any byte other than 0 or 1 is refused as a bool. Accepting 2 as true would give one message
    // two encodings.
    std::vector<uint8> SpawnBadBool = SpawnHead;
    SpawnBadBool.push_back(0x02);
    std::vector<uint8> SpawnNan = SpawnHead;
    SpawnNan.push_back(0x00);
    // A transform travels as ten floats. The NaN is the fifth, which is the first float of the
    // location, and that is why the expected error names the location.
    for (int32 I = 0; I < 10; ++I)
    {
        // Little-endian bit patterns: 0x7FC00000 is a quiet NaN and 0x3F800000 is 1.0f.
        const uint8 Nan[4] = {0x00, 0x00, 0xC0, 0x7F};
        const uint8 One[4] = {0x00, 0x00, 0x80, 0x3F};
        const uint8* F = I == 4 ? Nan : One;
        SpawnNan.insert(SpawnNan.end(), F, F + 4);
    }
    // A property count of zero completes the packet, so it is not refused for being truncated.
    SpawnNan.push_back(0x00);
    std::vector<uint8> Oversized(FNetLimits::MaxMessageBytes + 1, 0);
    // Byte 0 becomes a known kind, so the size is what must be reported and not an unknown kind 0.
    Oversized[0] = 0x09;

    struct FCase
    {
        const char* Label;
        std::vector<uint8> Packet;
        const char* Expected;
    };
    // Some lengths and counts are varints worth tracing. 0x81 0x08 is 1 + 8 * 128 = 1025, one over
    // the string bound. 0xE8 0x07 is 104 + 7 * 128 = 1000, a permitted count, but only three bytes
    // follow it. 0x81 0x80 0x04 is 65537, which stands for index 65536. A fifth byte of 0x1F
    // carries five bits where four still fit. 0x81 0x00 spells 1 in two bytes and is refused
    // because 0x01 is shorter.
    const FCase Cases[] = {
        {"empty", {}, "empty packet"},
        {"kind 0", Bytes({0x00, 0x01}), "unknown message kind 0"},
        {"kind 10", Bytes({0x0A}), "unknown message kind 10"},
        {"kind 255", Bytes({0xFF, 0x01}), "unknown message kind 255"},
        {"oversized", Oversized, "more than 1048576"},
        {"hello without version", Bytes({0x01}), "truncated at the protocol version"},
        {"varint cut", Bytes({0x01, 0x80}), "truncated"},
        {"trailing byte", Bytes({0x01, 0x01, 0x00}), "1 bytes after the end"},
        {"long varint form", Bytes({0x01, 0x81, 0x00}), "shortest form"},
        {"varint over 32 bits", Bytes({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F}), "overflows 32 bits"},
        {"six-byte varint", Bytes({0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), "overflows 32 bits"},
        {"net id 0", Bytes({0x04, 0x00}), "net id 0"},
        {"welcome id 0", Bytes({0x02, 0x01, 0x00, 0x00}), "connection id 0"},
        {"string past the end", Bytes({0x09, 0x05, 'a'}), "truncated in the reason"},
        {"string over its bound", Bytes({0x09, 0x81, 0x08}), "1025 bytes, more than 1024"},
        {"string length 4 GiB", Bytes({0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), "more than 1024"},
        {"stray continuation byte", Bytes({0x09, 0x01, 0x80}), "not clean UTF-8"},
        {"overlong slash", Bytes({0x09, 0x02, 0xC0, 0xAF}), "not clean UTF-8"},
        {"surrogate", Bytes({0x09, 0x03, 0xED, 0xA0, 0x80}), "not clean UTF-8"},
        {"above U+10FFFF", Bytes({0x09, 0x04, 0xF4, 0x90, 0x80, 0x80}), "not clean UTF-8"},
        {"cut sequence", Bytes({0x09, 0x02, 0xE2, 0x82}), "not clean UTF-8"},
        {"NUL", Bytes({0x09, 0x01, 0x00}), "not clean UTF-8"},
        {"bool 2", SpawnBadBool, "not a bool"},
        {"NaN in a spawn", SpawnNan, "location is not finite"},
        {"spawn without class or name", Bytes({0x03, 0x01, 0x00, 0x00}), "truncated"},
        {"no properties", Bytes({0x05, 0x01, 0x00}), "without properties"},
        {"huge property count", Bytes({0x05, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), "more than 1024"},
        {"count the packet cannot hold", Bytes({0x05, 0x01, 0xE8, 0x07, 0x01, 0x01, '1'}), "truncated in the properties"},
        {"field index over 65535", Bytes({0x05, 0x01, 0x01, 0x81, 0x80, 0x04, 0x01, '1'}), "above 65535"},
        {"empty value", Bytes({0x05, 0x01, 0x01, 0x00, 0x01, 'a', 0x00}), "value is empty"},
        {"same index twice", Bytes({0x05, 0x01, 0x02, 0x01, 0x01, '1', 0x01, 0x01, '2'}), "index given twice"},
        {"same name twice", WithString({0x05, 0x01, 0x02, 0x00, 0x01, 'a', 0x01, '1', 0x00, 0x01}, "A\x01" "2"),
         "name given twice"},
        {"rpc without function name", Bytes({0x06, 0x01, 0x00, 0x00, 0x02, '[', ']'}), "function is empty"},
        {"rpc without arguments", Bytes({0x06, 0x01, 0x00, 0x01, 'F', 0x00}), "arguments is empty"},
        {"movement cut short", Bytes({0x08, 0x01, 0x00, 0x00, 0x00, 0x80}), "truncated at the location"},
    };
    for (const FCase& C : Cases)
    {
        // A recognisable message goes in, so the comparison below shows that a refused packet does
        // not overwrite the caller's value.
        FNetMessage Out = FNetDisconnect{"untouched"};
        FString Error;
        // For the empty packet, data() may be a null pointer with size 0, so the decoder must
        // check the size before it reads.
        EXPECT_FALSE(DecodeNetMessage(C.Packet.data(), C.Packet.size(), Out, Error)) << C.Label;
        EXPECT_NE(Error.find(C.Expected), FString::npos) << C.Label << ": " << Error;
        EXPECT_TRUE(Out == FNetMessage(FNetDisconnect{"untouched"})) << C.Label;
    }
}

TEST(NetMessage, ClippedReasonsStayWholeCharacters)
{
    // 1023 ASCII bytes then a two-byte character that would straddle the bound.
    const FString Long = FString(FNetLimits::MaxReasonBytes - 1, 'x') + "\xC3\xA9" + "tail";
    const FString Clipped = ClipNetReason(Long);
    // The result is one byte under the bound. Cutting at exactly 1024 bytes would keep 0xC3
    // without its second byte.
    EXPECT_EQ(Clipped, FString(FNetLimits::MaxReasonBytes - 1, 'x'));
    std::vector<uint8> Out;
    FString Error;
    // Sending the clipped text through the encoder proves that it meets both the length and the
    // UTF-8 rule, which a comparison of lengths would not show.
    EXPECT_TRUE(EncodeNetMessage(FNetDisconnect{Clipped}, Out, Error)) << Error;
    EXPECT_EQ(ClipNetReason("short"), "short");
}

// Valid packets, mutated at random but reproducibly: every packet either decodes to a
// message whose encoding is that very packet (one encoding per message), or is refused
// with a reason. Run under the sanitizers this also shows no read past a buffer.
TEST(NetMessage, FuzzedPacketsDecodeCanonicallyOrFail)
{
    std::vector<std::vector<uint8>> Seeds;
    for (const FNetMessage& Message : Corpus())
    {
        std::vector<uint8> Encoded = Encode(Message);
        // Leaves out the message with the largest JSON value, which would make the iterations slow
        // and spend most mutations inside one string. The message with 1024 properties stays: 127
        // properties of three bytes, 897 of four and a head of four bytes make 3973.
        if (Encoded.size() < 4096)
        {
            Seeds.push_back(std::move(Encoded));
        }
    }
    ASSERT_GE(Seeds.size(), 10u);

    // The output of this generator is fixed by the C++ standard for a given seed, so a reported
    // iteration number can be replayed. Adding a draw or reordering draws changes the packets that
    // follow.
    std::mt19937 Random(20240611);
    // Returns 0 to Bound - 1. Bound must not be zero, which is why the callers test for an empty
    // packet first. Plain modulo is used because the results of the standard distributions differ
    // between libraries.
    const auto Next = [&Random](uint32 Bound) { return static_cast<uint32>(Random() % Bound); };
    const uint8 Edges[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0x81, 0xC0, 0xED, 0xF4, 0xFF};
    int32 Accepted = 0;
    int32 Refused = 0;
    for (int32 Iteration = 0; Iteration < 30000; ++Iteration)
    {
        // Works on a copy, so the seeds stay valid for later iterations.
        std::vector<uint8> Packet = Seeds[Next(static_cast<uint32>(Seeds.size()))];
        const uint32 Steps = 1 + Next(4);
        for (uint32 Step = 0; Step < Steps; ++Step)
        {
            // Picked again in each step because the previous step may have changed the size. At is
            // below the size, or 0 for an empty packet, so the insert and the copy further down
            // get a valid iterator even then.
            const std::size_t At = Packet.empty() ? 0 : Next(static_cast<uint32>(Packet.size()));
            switch (Next(8))
            {
            case 0:
                if (!Packet.empty())
                {
                    // Flips a single bit, which always changes the packet; the overwrite in the
                    // next case may happen to write the byte already there.
                    Packet[At] ^= static_cast<uint8>(1u << Next(8));
                }
                break;
            case 1:
                if (!Packet.empty())
                {
                    Packet[At] = Edges[Next(sizeof(Edges))];
                }
                break;
            case 2:
                // Cuts the tail off. At does not exceed the size, so this cannot grow the packet.
                Packet.resize(At);
                break;
            case 3:
                Packet.insert(Packet.begin() + static_cast<std::ptrdiff_t>(At), static_cast<uint8>(Random()));
                break;
            case 4:
                if (!Packet.empty())
                {
                    Packet.erase(Packet.begin() + static_cast<std::ptrdiff_t>(At));
                }
                break;
            case 5:
                if (!Packet.empty())
                {
                    // Draws 0 to 11, which covers the kinds 1 to 9 as well as values outside them,
                    // so the body of one kind is also read as another.
                    Packet[0] = static_cast<uint8>(Next(12));
                }
                break;
            case 6:
            {
                // The tail is copied first because a vector may not insert a range of its own
                // elements. Four such steps can at most multiply the size by 16, from under 4096
                // to under 65536 bytes, so these packets stay below the message size limit.
                const std::vector<uint8> Copy(Packet.begin() + static_cast<std::ptrdiff_t>(At), Packet.end());
                Packet.insert(Packet.end(), Copy.begin(), Copy.end());
                break;
            }
            default:
                Packet.push_back(Edges[Next(sizeof(Edges))]);
                break;
            }
        }

        FNetMessage Decoded;
        FString Error;
        if (DecodeNetMessage(Packet.data(), Packet.size(), Decoded, Error))
        {
            ++Accepted;
            std::vector<uint8> Again;
            // Whatever the decoder accepts the encoder must accept too, so this fails when a rule
            // is enforced on one side and not on the other.
            ASSERT_TRUE(EncodeNetMessage(Decoded, Again, Error)) << "iteration " << Iteration << ": " << Error;
            // Comparing with the mutated packet, not with its seed, is what shows that there is
            // one encoding per message. A tolerated long varint would come back shorter and fail
            // here.
            ASSERT_EQ(Again, Packet) << "iteration " << Iteration;
        }
        else
        {
            ++Refused;
            ASSERT_FALSE(Error.empty()) << "iteration " << Iteration;
        }
    }
    // Both outcomes are exercised, so the canonical check is not vacuous.
    EXPECT_GT(Accepted, 1000);
    EXPECT_GT(Refused, 10000);

    // Pure noise of every short length.
    for (int32 Iteration = 0; Iteration < 20000; ++Iteration)
    {
        // Sizes run from 0 to 47. The first byte is a known kind in about 9 of 256 packets, so
        // most are refused at once and no minimum of accepted packets is demanded.
        std::vector<uint8> Packet(Next(48));
        for (uint8& B : Packet)
        {
            B = static_cast<uint8>(Random());
        }
        FNetMessage Decoded;
        FString Error;
        if (DecodeNetMessage(Packet.data(), Packet.size(), Decoded, Error))
        {
            std::vector<uint8> Again;
            ASSERT_TRUE(EncodeNetMessage(Decoded, Again, Error)) << Error;
            ASSERT_EQ(Again, Packet);
        }
    }
}
