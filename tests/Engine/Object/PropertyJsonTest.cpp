/*
 * Checks that reflected values survive being written to JSON text and read back, and that bad
 * input is refused with a message naming the place. Most round trips go through ThroughText, which
 * writes a value, parses the text and reads it over a starting value chosen by the test.
 * MakeFullRecord supplies a record full of limits and awkward values for several tests.
 * Floating-point results are compared by bit pattern where signed zero matters, because ordinary
 * equality cannot see it. The rest covers property filters, limits on errors, array size and
 * nesting, and malformed text.
 */
#include "ObjectTestTypes.h"

#include "Object/PropertyJson.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

using nlohmann::json;

namespace
{
// Text, parsed again, read back: the path a value takes through a file.
template <class T>
T ThroughText(const T& Value, T Start = T())
{
    const FString Text = DumpJsonText(WriteValueToJson(Value));
    json Parsed;
    FString Error;
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions can only be used in functions
    // that return void. After a failure the function carries on and returns whatever Start holds.
    EXPECT_TRUE(ParseJsonText(Text, Parsed, Error)) << Error;
    FJsonReadContext Context;
    EXPECT_TRUE(ReadValueFromJson(Start, Parsed, Context)) << Context.GetErrorText();
    return Start;
}

// Asset and WeakAsset stay null, which the tests expect to see written as JSON null. No NaN is
// used here.
FTestRecord MakeFullRecord()
{
    FTestRecord Record;
    Record.bFlag = true;
    Record.I8 = -128;
    Record.U8 = 255;
    Record.I16 = -32768;
    Record.U16 = 65535;
    Record.I32 = std::numeric_limits<int32>::min();
    Record.U32 = 4000000000u;
    Record.I64 = std::numeric_limits<int64>::min();
    // Above 2^53 a double cannot hold every integer, so this value would be changed if the number
    // passed through one on its way to or from text.
    Record.U64 = std::numeric_limits<uint64>::max();
    Record.F = 0.1f;
    Record.D = 0.1;
    // Quotes, a newline and a tab need escaping in JSON, and the last two bytes are one non-ASCII
    // character in UTF-8.
    Record.Text = "Seed {0}: \"quoted\"\n\ttab \xC3\xA4";
    Record.Name = FName("HallWay");
    Record.Colour = ETestColour::None;
    Record.Signed = ETestSigned::Low;
    Record.Point = {-7, 2147483647};
    Record.Inner.Count = 9;
    Record.Inner.Tag = FName();
    // Compares equal to 0.0f, so a lost sign shows only in the bits or the written text.
    Record.Inner.Scale = -0.0f;
    Record.Numbers = {1, -2, 3};
    // The ends of the float range, an infinity that JSON has no number for, a fraction that needs
    // rounding, and 2^24, past which floats skip whole numbers.
    Record.Floats = {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                     -std::numeric_limits<float>::infinity(), 1.0f / 3.0f, 16777216.0f};
    Record.Doubles = {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(), -0.0,
                      std::numeric_limits<double>::infinity(), 1.0 / 3.0};
    Record.Names = {FName("Hall"), FName("Shrine")};
    Record.Inners.resize(2);
    Record.Inners[1].Scale = 1e-30f;
    // The empty middle row has to come back as an empty row and not vanish.
    Record.Grid = {{1, 2, 3}, {}, {255}};
    Record.SoftAsset = TSoftObjectPtr<UTestAsset>(FSoftObjectPath("/Game/Themes/DA_Mine.DA_Mine"));
    // The _C ending marks a class path. A soft class refuses a path without it, and a soft object
    // refuses a path with it.
    Record.SoftClass = TSoftClassPtr<UTestThing>(FSoftObjectPath("/Game/Props/BP_Door.BP_Door_C"));
    // A subclass of the property's UTestThing, so reading must accept derived classes and keep the
    // exact one.
    Record.ThingClass = UTestChild::StaticClass();
    Record.AnyClass = UTestAsset::StaticClass();
    return Record;
}
} // namespace

TEST(PropertyJson, FloatsWriteShortAndExact)
{
    struct FCase
    {
        // Stored as bits so that -0.0, the infinities and NaN can be listed and compared exactly.
        uint32 Bits;
        const char* Text; // worked out from the shortest decimal that reads back as the float
    };
    const FCase Cases[] = {
        {std::bit_cast<uint32>(0.1f), "0.1"},
        {std::bit_cast<uint32>(0.35f), "0.35"},
        {std::bit_cast<uint32>(400.0f), "400.0"},
        {std::bit_cast<uint32>(1.0f / 3.0f), "0.33333334"},
        {std::bit_cast<uint32>(1e30f), "1e+30"},
        {std::bit_cast<uint32>(-2.5e-5f), "-2.5e-05"},
        {0x7f7fffffu, "3.4028235e+38"}, // the largest float
        {0x00000001u, "1e-45"},         // the smallest denormal
        {0x80000000u, "-0.0"},
        {0x7f800000u, "\"Infinity\""},
        {0xff800000u, "\"-Infinity\""},
        {0x7fc00000u, "\"NaN\""},
    };
    for (const FCase& Case : Cases)
    {
        const float Value = std::bit_cast<float>(Case.Bits);
        // Shows that the float is not simply widened: 0.1f as a double would print as
        // 0.10000000149011612, while the shortest text that reads back as the same float is 0.1.
        // Infinities and NaN become strings, since JSON has no numbers for them.
        EXPECT_EQ(FloatToJson(Value).dump(), Case.Text) << std::hex << Case.Bits;
        float Back = 0.0f;
        FString Error;
        ASSERT_TRUE(FloatFromJson(json::parse(Case.Text), Back, Error)) << Error;
        // NaN is unequal even to itself, and the text "NaN" holds no payload bits, so only its
        // being a NaN is checked.
        if (!std::isnan(Value))
        {
            EXPECT_EQ(std::bit_cast<uint32>(Back), Case.Bits) << Case.Text;
        }
        else
        {
            EXPECT_TRUE(std::isnan(Back));
        }
    }
}

TEST(PropertyJson, EveryFloatAndDoubleBitPatternRoundTrips)
{
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 Random(7);
    for (int32 I = 0; I < 20000; ++I)
    {
        const uint64 Bits = Random();
        // The float takes the low 32 bits of the draw and the double takes all 64, so one draw
        // tests both.
        const float F = std::bit_cast<float>(static_cast<uint32>(Bits));
        const double D = std::bit_cast<double>(Bits);
        // The written text does not carry a NaN's payload, so its bits need not come back. If
        // either value is a NaN, the whole draw is skipped.
        if (std::isnan(F) || std::isnan(D))
        {
            continue;
        }
        float FloatBack = 0.0f;
        double DoubleBack = 0.0;
        FString Error;
        ASSERT_TRUE(FloatFromJson(json::parse(FloatToJson(F).dump()), FloatBack, Error)) << Error;
        ASSERT_TRUE(DoubleFromJson(json::parse(DoubleToJson(D).dump()), DoubleBack, Error)) << Error;
        // Compared as bits, so a zero with the wrong sign would fail.
        ASSERT_EQ(std::bit_cast<uint32>(FloatBack), static_cast<uint32>(Bits));
        ASSERT_EQ(std::bit_cast<uint64>(DoubleBack), Bits);
    }
}

TEST(PropertyJson, RecordRoundTripIsBitForBit)
{
    const FTestRecord Record = MakeFullRecord();
    // Read over a record whose values all differ, so that nothing passes by default.
    FTestRecord Start;
    // One element longer than the record's three numbers, so a read that overwrote in place
    // without shrinking would leave a trailing 5.
    Start.Numbers = {5, 5, 5, 5};
    // The record's Tag is the none name, so this checks that reading "None" replaces an existing
    // name.
    Start.Inner.Tag = FName("Other");
    const FTestRecord Back = ThroughText(Record, Start);

    // The reflected comparison covers the registered fields. The checks after it look at chosen
    // fields directly, so the test does not rest on Identical alone.
    EXPECT_TRUE(TypeOf<FTestRecord>().Identical(&Record, &Back));
    EXPECT_EQ(std::bit_cast<uint32>(Back.F), std::bit_cast<uint32>(Record.F));
    EXPECT_EQ(std::bit_cast<uint64>(Back.D), std::bit_cast<uint64>(Record.D));
    // Only the sign bit is set, which is -0.0f.
    EXPECT_EQ(std::bit_cast<uint32>(Back.Inner.Scale), 0x80000000u);
    EXPECT_EQ(Back.Text, Record.Text);
    EXPECT_EQ(Back.Name.GetPlainText(), "HallWay");
    EXPECT_TRUE(Back.Inner.Tag.IsNone());
    EXPECT_EQ(Back.U64, std::numeric_limits<uint64>::max());
    EXPECT_EQ(Back.Colour, ETestColour::None);
    EXPECT_EQ(Back.Grid, Record.Grid);
    EXPECT_EQ(Back.ThingClass.Get(), UTestChild::StaticClass());
    EXPECT_EQ(Back.SoftClass.ToString(), "/Game/Props/BP_Door.BP_Door_C");

    // And the text is stable: writing what was read gives the same text.
    EXPECT_EQ(DumpJsonText(WriteValueToJson(Back)), DumpJsonText(WriteValueToJson(Record)));
}

TEST(PropertyJson, RecordTextUsesReadableForms)
{
    // Being const, this object cannot gain keys by indexing, and nlohmann::json does not define
    // indexing a const object with a missing key. The keys used below must therefore have been
    // written.
    const json Written = WriteValueToJson(MakeFullRecord());
    EXPECT_EQ(Written["Colour"], "None");
    EXPECT_EQ(Written["Signed"], "Low");
    EXPECT_EQ(Written["Name"], "HallWay");
    // The none name is written with the same text as ETestColour::None above. The field's type
    // decides how it is read.
    EXPECT_EQ(Written["Inner"]["Tag"], "None");
    EXPECT_EQ(Written["Point"], json::parse(R"({"X": -7, "Y": 2147483647})"));
    EXPECT_EQ(Written["Floats"][2], "-Infinity");
    // The path uses the package given at registration and the class name without its leading U.
    EXPECT_EQ(Written["ThingClass"], "/Script/ObjectTests.TestChild");
    EXPECT_EQ(Written["SoftAsset"], "/Game/Themes/DA_Mine.DA_Mine");
    EXPECT_TRUE(Written["Asset"].is_null());
    EXPECT_TRUE(Written["WeakAsset"].is_null());
}

TEST(PropertyJson, EnumValuesWithoutANameRoundTripAsNumbers)
{
    FTestRecord Record;
    // Fits the uint8 storage but matches no enumerator, so there is no name to write.
    Record.Colour = static_cast<ETestColour>(200);
    Record.Signed = static_cast<ETestSigned>(-5);
    const json Written = WriteValueToJson(Record);
    EXPECT_EQ(Written["Colour"], 200);
    EXPECT_EQ(Written["Signed"], -5);
    const FTestRecord Back = ThroughText(Record);
    EXPECT_EQ(static_cast<int>(Back.Colour), 200);
    EXPECT_EQ(static_cast<int>(Back.Signed), -5);

    EXPECT_EQ(GetEnumValueName(ETestColour::Blue), "Blue");
    EXPECT_EQ(GetEnumValueName(ETestColour::None), "None");
    // Asking for the name of an unnamed value is not an error; it gives an empty string.
    EXPECT_EQ(GetEnumValueName(static_cast<ETestColour>(9)), "");
    // Names read ignoring case, like names elsewhere.
    FJsonReadContext Context;
    ASSERT_TRUE(ReadValueFromJson(Record.Colour, json("gREEN"), Context));
    EXPECT_EQ(Record.Colour, ETestColour::Green);
}

TEST(PropertyJson, PartialReadsKeepOtherFieldsAndArraysAreReplacedWhole)
{
    FTestRecord Record;
    Record.I32 = 11;
    Record.Numbers = {1, 2, 3};
    Record.Inners.resize(3);
    Record.Inners[0].Count = 50;
    FJsonReadContext Context;
    // Only the three keys present may change anything. The whole number 4 is also accepted for the
    // float field Scale.
    ASSERT_TRUE(ReadValueFromJson(Record, json::parse(R"({"F": 2.5, "Numbers": [9], "Inners": [{"Scale": 4}]})"),
                                  Context))
        << Context.GetErrorText();
    EXPECT_EQ(Record.I32, 11);
    EXPECT_EQ(Record.F, 2.5f);
    EXPECT_EQ(Record.Numbers, std::vector<int32>{9});
    // Fatal on a mismatch, because the next lines index the first element.
    ASSERT_EQ(Record.Inners.size(), 1u);
    // A new element starts from the struct's defaults, not from the old element.
    EXPECT_EQ(Record.Inners[0].Count, 1);
    EXPECT_EQ(Record.Inners[0].Scale, 4.0f);
}

TEST(PropertyJson, BadValuesAreRefusedWithTheirPlace)
{
    // Message need only occur somewhere in the error text, so some cases give just the telling
    // part of it.
    struct FCase
    {
        const char* Json;
        const char* Message;
    };
    // Many numbers sit just past a limit: 128 for int8, 65536 for uint16, 2147483648 for int32.
    // The nested cases check that the path is built up step by step, as in Inners[1].Scale.
    const FCase Cases[] = {
        {R"({"I32": "7"})", "Record: I32: expected a whole number, got a string"},
        {R"({"I32": 1.5})", "Record: I32: expected a whole number, got a number with a fraction"},
        {R"({"I32": 2147483648})", "Record: I32: the number is out of range"},
        {R"({"I8": 128})", "Record: I8: the number is out of range"},
        {R"({"U8": -1})", "Record: U8: the number is out of range"},
        {R"({"I64": 9223372036854775808})", "Record: I64: the number is out of range"},
        {R"({"U16": 65536})", "Record: U16: the number is out of range"},
        {R"({"F": 1e39})", "Record: F: the number is out of range for a float"},
        {R"({"F": "fast"})", "Record: F: expected a number, got the string \"fast\""},
        {R"({"bFlag": 1})", "Record: bFlag: expected true or false, got an integer"},
        {R"({"Name": 5})", "Record: Name: expected a name, got an integer"},
        {R"({"Text": null})", "Record: Text: expected a string, got null"},
        {R"({"Colour": "Purple"})", "Record: Colour: \"Purple\" is not a value of ETestColour"},
        {R"({"Colour": 256})", "Record: Colour: the number is out of range"},
        {R"({"Colour": [1]})", "Record: Colour: expected the name of a value, got an array"},
        {R"({"Inner": {"Cuont": 1}})", "Record: Inner.Cuont: no such field in FTestInner"},
        {R"({"Inners": [{}, {"Scale": true}]})", "Record: Inners[1].Scale: expected a number"},
        {R"({"Grid": [[1, 2], [300]]})", "Record: Grid[1][0]: the number is out of range"},
        {R"({"Numbers": {"0": 1}})", "Record: Numbers: expected an array, got an object"},
        {R"({"Point": [1, 2]})", "Record: Point: expected an object, got an array"},
        {R"({"SoftAsset": "/Game/../Secrets.Secrets"})", "\"..\" is not allowed"},
        {R"({"SoftAsset": "/Game/Props/BP_Door.BP_Door_C"})", "is a class path"},
        {R"({"SoftClass": "/Game/Themes/DA_Mine.DA_Mine"})", "is not a class path"},
        {R"({"SoftClass": "C:\\Windows\\x.x"})", "backslashes are not allowed"},
        {R"({"ThingClass": "/Script/ObjectTests.TestAsset"})", "is not a TestThing"},
        {R"({"AnyClass": "/Script/Nope.Nope"})", "no native class /Script/Nope.Nope"},
        {R"({"Asset": 12})", "Record: Asset: expected a path or null, got an integer"},
        {R"({"Asset": "/etc/passwd"})", "has no object name"},
        {R"([1, 2])", "Record: expected an object, got an array"},
    };
    FLogCapture Log;
    for (const FCase& Case : Cases)
    {
        // A fresh record and context for each case, so that errors from one case cannot satisfy
        // the next.
        FTestRecord Record;
        // The name given here becomes the start of the reported path, as in "Record: I32".
        FJsonReadContext Context("Record");
        EXPECT_FALSE(ReadValueFromJson(Record, json::parse(Case.Json), Context)) << Case.Json;
        // A read that returns false must also say why, so the error list is checked apart from the
        // result.
        ASSERT_TRUE(Context.HasErrors()) << Case.Json;
        EXPECT_NE(Context.GetErrorText().find(Case.Message), FString::npos)
            << Case.Json << "\n  gave: " << Context.GetErrorText();
    }
}

TEST(PropertyJson, EveryProblemOfOneReadIsListed)
{
    FTestRecord Record;
    FJsonReadContext Context;
    // The three problems are the out-of-range I8, the unknown key Bogus and the number given for
    // Text. U8 is valid and comes after two of them, which shows that reading goes on past an
    // error.
    EXPECT_FALSE(ReadValueFromJson(Record, json::parse(R"({"I8": 1000, "Bogus": 1, "U8": 3, "Text": 4})"), Context));
    EXPECT_EQ(Context.GetErrors().size(), 3u);
    EXPECT_EQ(Record.U8, 3); // good fields are still read; the caller discards the record
    // A flood of problems is cut short.
    json Many = json::object();
    Many["Numbers"] = json::array();
    for (int32 I = 0; I < 1000; ++I)
    {
        // A string is wrong for an int32 element, so every one of the 1000 entries is a problem,
        // yet at most 40 errors may be kept.
        Many["Numbers"].push_back("x");
    }
    FJsonReadContext Flood;
    EXPECT_FALSE(ReadValueFromJson(Record, Many, Flood));
    EXPECT_LE(Flood.GetErrors().size(), 40u);
}

TEST(PropertyJson, ArraysMayNotClaimUnboundedStorage)
{
    // Cheap to write, costly to hold: one empty object per large record.
    const std::size_t Limit = (std::size_t(64) << 20) / sizeof(FTestRecord);
    // The limit is 64 MiB, or 67108864 bytes, divided by the size of one record. If a record took
    // 512 bytes, that would allow 131072 elements.
    json Many = json::array();
    // The <= makes one element more than the limit, the smallest array that must be refused.
    for (std::size_t I = 0; I <= Limit; ++I)
    {
        Many.push_back(json::object());
    }
    std::vector<FTestRecord> Records;
    FJsonReadContext Context;
    EXPECT_FALSE(ReadValueFromJson(Records, Many, Context));
    // The message has no path in front, because the context was given no name and the array is the
    // outermost value.
    EXPECT_EQ(Context.GetErrorText(), "the array has more than " + std::to_string(Limit) + " elements");
    EXPECT_TRUE(Records.empty());
    // Dropping one element leaves exactly Limit, which must be accepted, so the bound is
    // inclusive.
    Many.erase(Many.size() - 1);
    FJsonReadContext Fits;
    EXPECT_TRUE(ReadValueFromJson(Records, Many, Fits));
    EXPECT_EQ(Records.size(), Limit);
}

TEST(PropertyJson, IdenticalMeansSerialisesTheSame)
{
    const FPropertyType& Float = TypeOf<float>();
    const float Zero = 0.0f;
    const float MinusZero = -0.0f;
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    // The reverse of == in both checks: the zeros compare equal but are written as 0.0 and -0.0,
    // while a NaN is unequal to itself but is written the same each time.
    EXPECT_FALSE(Float.Identical(&Zero, &MinusZero));
    EXPECT_TRUE(Float.Identical(&NaN, &NaN));
    const FName Lower("hall");
    const FName Upper("HALL");
    // The names differ only in case, but their written text would differ, so they are not
    // identical.
    EXPECT_FALSE(TypeOf<FName>().Identical(&Lower, &Upper));

    FTestRecord A = MakeFullRecord();
    FTestRecord B = A;
    EXPECT_TRUE(TypeOf<FTestRecord>().Identical(&A, &B));
    // Changes 255 to 254 in the innermost level, so the comparison has to go through both arrays
    // to see it.
    B.Grid[2][0] = 254;
    EXPECT_FALSE(TypeOf<FTestRecord>().Identical(&A, &B));
}

TEST(PropertyJson, ObjectPropertiesFollowTheFilter)
{
    UTestThing* Thing = NewObject<UTestThing>();
    Thing->Count = 12;
    Thing->Secret = 99;
    FJsonWriteContext Write;
    json All;
    WriteObjectPropertiesToJson(Thing, All, Write);
    EXPECT_EQ(All["Count"], 12);
    EXPECT_FALSE(All.contains("Secret")); // transient
    EXPECT_FALSE(All.contains("Friends"));
    json Saved;
    // The first flags are those a property must have and the second those that rule it out. Only
    // Count passes both, so the comparison with the whole object also proves that nothing else was
    // written.
    WriteObjectPropertiesToJson(Thing, Saved, Write, FPropertyFilter{CPF_SaveGame, CPF_Transient});
    EXPECT_EQ(Saved, json::parse(R"({"Count": 12})"));

    UTestThing* Other = NewObject<UTestThing>();
    FJsonReadContext Read("Thing");
    // The key "label" is in lower case, so property names are matched ignoring case.
    EXPECT_TRUE(ReadObjectPropertiesFromJson(Other, json::parse(R"({"Count": 4, "label": "renamed"})"), Read));
    EXPECT_EQ(Other->Count, 4);
    EXPECT_EQ(Other->Label, "renamed");

    FJsonReadContext Refused("Thing");
    // One known but transient property and one unknown name, which must give two different
    // messages.
    EXPECT_FALSE(ReadObjectPropertiesFromJson(Other, json::parse(R"({"Secret": 1, "Nope": 2})"), Refused));
    // The default value, so the refused property was not written before the error was raised.
    EXPECT_EQ(Other->Secret, 7);
    const FString Text = Refused.GetErrorText();
    EXPECT_NE(Text.find("Thing: Secret: this property is not read from this kind of file"), FString::npos) << Text;
    EXPECT_NE(Text.find("Thing: Nope: no such property in TestThing"), FString::npos) << Text;

    FJsonReadContext SaveOnly;
    // Label exists but lacks CPF_SaveGame, so the same filter that leaves it out of a save also
    // refuses it when reading one.
    EXPECT_FALSE(ReadObjectPropertiesFromJson(Other, json::parse(R"({"Label": "x"})"), SaveOnly,
                                              FPropertyFilter{CPF_SaveGame, CPF_Transient}));
    FJsonReadContext NotAnObject;
    EXPECT_FALSE(ReadObjectPropertiesFromJson(Other, json::parse("[]"), NotAnObject));
}

TEST(PropertyJson, ParsingRefusesMalformedAndDeeplyNestedText)
{
    json Out;
    FString Error;
    EXPECT_TRUE(ParseJsonText(R"({"a": [1, 2.5, "x"]})", Out, Error));
    // The closing brace is missing.
    EXPECT_FALSE(ParseJsonText(R"({"a": [1, 2.5, "x"])", Out, Error));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(Error.rfind("malformed JSON: ", 0), 0u) << Error;
    EXPECT_FALSE(ParseJsonText("", Out, Error));
    EXPECT_FALSE(ParseJsonText("[1e999]", Out, Error)); // too large for a double
    EXPECT_NE(Error.find("number overflow"), FString::npos) << Error;
    EXPECT_FALSE(ParseJsonText("{\"a\": \"\xFF\"}", Out, Error)); // not UTF-8
    // Out held an object after the first parse, so a failed parse must clear the old result and
    // not leave it for the caller to mistake for new data.
    EXPECT_TRUE(Out.is_null());

    // The brackets balance, so the text is valid JSON and only its depth of 300, over the limit of
    // 256, can cause the refusal. The 200 levels below stay within it.
    const FString Deep = FString(300, '[') + FString(300, ']');
    EXPECT_FALSE(ParseJsonText(Deep, Out, Error));
    EXPECT_EQ(Error, "the JSON nests deeper than 256 levels");
    const FString Fine = FString(200, '[') + FString(200, ']');
    EXPECT_TRUE(ParseJsonText(Fine, Out, Error));

    // Bad UTF-8 inside a written string is replaced rather than breaking the writer.
    EXPECT_EQ(DumpJsonText(json("a\xFF" "b")), "\"a\xEF\xBF\xBD" "b\"\n");
}
