/*
 * Checks how the core value types, texts and sub-object references are written to JSON and read
 * back, and how text translations load from a content file. Most tests pass a value through the
 * property reader and writer, with a read context that collects error text naming the field at
 * fault. Localised texts look up a process-wide table, so tests that depend on it clear it first,
 * and the Localization fixture also points the content root at a scratch folder and undoes both
 * afterwards.
 */
#include "ObjectTestTypes.h"

#include "Object/Content.h"
#include "Object/CoreStructs.h"
#include "Object/Localization.h"
#include "Object/PropertyJson.h"

#include <gtest/gtest.h>

#include <bit>

using nlohmann::json;

namespace
{
// Writes the value, prints it, parses the text and reads that into a fresh object. Going through
// text matters: it is there that digits or the sign of a zero could be lost. A failure at any step
// is reported, but the helper still returns what it has.
template <class T>
T RoundTrip(const T& Value)
{
    const json Written = WriteValueToJson(Value);
    FString Error;
    json Parsed;
    EXPECT_TRUE(ParseJsonText(DumpJsonText(Written), Parsed, Error)) << Error;
    T Read{};
    FJsonReadContext Context;
    EXPECT_TRUE(ReadValueFromJson(Read, Parsed, Context)) << Context.GetErrorText();
    return Read;
}

TEST(CoreStructs, MathTypesRoundTripBitForBit)
{
    // The numbers are picked to strain the text form: 1/3 has no exact decimal, 1e-7 and 1e30 need
    // an exponent, and -0.0 must keep its sign.
    const FTransform Transform(FRotator(10.5f, -33.25f, 1e-7f), FVector(1.0f / 3.0f, -0.0f, 1e30f),
                               FVector(1.0f, 2.0f, 0.5f));
    const FTransform Read = RoundTrip(Transform);
    // Compared as bits because -0.0f == 0.0f is true, so the plain comparison below would not
    // notice a lost sign.
    EXPECT_EQ(std::bit_cast<uint32>(Read.Translation.Y), std::bit_cast<uint32>(-0.0f));
    EXPECT_TRUE(Read == Transform);

    const FBox Box(FVector(-1, -2, -3), FVector(4, 5, 6));
    EXPECT_TRUE(RoundTrip(Box) == Box);
    // A default box is invalid, and that flag has to travel too, or an empty box would come back
    // as a real one.
    EXPECT_FALSE(RoundTrip(FBox()).bIsValid);
    const FColor Colour(10, 20, 30, 40);
    EXPECT_EQ(RoundTrip(Colour).ToPackedARGB(), Colour.ToPackedARGB());
    const FLinearColor Linear(0.1f, 0.2f, 0.3f, 1.0f);
    EXPECT_TRUE(RoundTrip(Linear) == Linear);
    EXPECT_TRUE(RoundTrip(FIntVector(3, -4, 5)) == FIntVector(3, -4, 5));
    EXPECT_TRUE(RoundTrip(FVector2D(0.5f, -2.0f)) == FVector2D(0.5f, -2.0f));
}

TEST(CoreStructs, FieldsAreNamedAndPartialObjectsKeepTheRest)
{
    EXPECT_EQ(WriteValueToJson(FRotator(1, 2, 3)), json::parse(R"({"Pitch": 1, "Yaw": 2, "Roll": 3})"));
    EXPECT_EQ(WriteValueToJson(FColor(1, 2, 3, 4)), json::parse(R"({"R": 1, "G": 2, "B": 3, "A": 4})"));

    FVector Value(1, 2, 3);
    FJsonReadContext Context("map");
    // The lower-case "z" matches the field Z. X and Y are not mentioned and keep 1 and 2, so
    // reading edits the value in place and does not reset it first.
    EXPECT_TRUE(ReadValueFromJson(Value, json::parse(R"({"z": 9})"), Context));
    EXPECT_TRUE(Value == FVector(1, 2, 9));
    FColor Colour;
    // A colour channel is one byte, so 255 is the largest value; 256 must be refused and not
    // wrapped to 0.
    EXPECT_FALSE(ReadValueFromJson(Colour, json::parse(R"({"R": 256})"), Context));
    EXPECT_NE(Context.GetErrorText().find("R: the number is out of range"), FString::npos) << Context.GetErrorText();
}

TEST(CoreStructs, TextsArePlainStringsOrLocalisedObjects)
{
    // Translations left by another test would change what ToString gives, so the table is emptied
    // before any text is made.
    FTextLocalization::Get().Clear();
    const FText Localised = NSLOCTEXT("Quarn", "OpenChest", "Open the chest");
    const json Written = WriteValueToJson(Localised);
    EXPECT_EQ(Written, json::parse(R"({"Namespace": "Quarn", "Key": "OpenChest", "Source": "Open the chest"})"));
    const FText Read = RoundTrip(Localised);
    EXPECT_TRUE(Read.IsLocalized());
    // Identity of the text is compared through its type descriptor, as a matching display string
    // alone would not prove that the key survived.
    EXPECT_TRUE(TypeOf<FText>().Identical(&Read, &Localised));

    // A plain text is a string; the namespace of a localised one may be left out.
    EXPECT_EQ(WriteValueToJson(FText::FromString("Mine")), json("Mine"));
    FText Text;
    FJsonReadContext Context;
    ASSERT_TRUE(ReadValueFromJson(Text, json::parse(R"({"Key": "RoomBoss", "Source": "Boss"})"), Context));
    // The file gave no namespace, so the reader fills in "Quarn"; with no translation loaded the
    // text shows its source, "Boss".
    EXPECT_EQ(Text.GetNamespace(), "Quarn");
    EXPECT_EQ(Text.ToString(), "Boss");
    // A plain text never equals a localised one of the same display string.
    const FText Plain = FText::FromString("Boss");
    EXPECT_FALSE(TypeOf<FText>().Identical(&Plain, &Text));

    struct FCase
    {
        const char* Json;
        const char* Error;
    };
    const FCase Cases[] = {
        {"12", "expected a string or a localised text object"},
        {R"({"Source": "x"})", "a localised text needs a \"Key\""},
        {R"({"Key": "K", "Colour": "red"})", "unknown text field \"Colour\""},
        {R"({"Key": 3})", "text field \"Key\" must be a string"},
    };
    for (const FCase& Case : Cases)
    {
        FJsonReadContext Bad;
        // Json null is not in the table: each case gives a wrong type, a missing key or an unknown
        // field, and a fresh context keeps the messages of one case out of the next.
        EXPECT_FALSE(ReadValueFromJson(Text, json::parse(Case.Json), Bad)) << Case.Json;
        EXPECT_NE(Bad.GetErrorText().find(Case.Error), FString::npos) << Bad.GetErrorText();
    }
}

TEST(CoreStructs, AJsonObjectEditsTheSubObjectAReferenceHolds)
{
    UTestThing* Owner = NewObject<UTestThing>();
    UTestThing* Part = NewObject<UTestThing>(Owner, nullptr, FName("Part"));
    Owner->Friend = Part;
    FJsonReadContext Context;
    // The object form goes into the sub-object that Friend already holds and sets its Count to 9.
    // The reference itself stays as it was, which the pointer comparison below confirms.
    ASSERT_TRUE(ReadObjectPropertiesFromJson(Owner, json::parse(R"({"Friend": {"Count": 9}})"), Context))
        << Context.GetErrorText();
    EXPECT_EQ(Owner->Friend, Part);
    EXPECT_EQ(Part->Count, 9);

    FJsonReadContext Bad("Door");
    EXPECT_FALSE(ReadObjectPropertiesFromJson(Owner, json::parse(R"({"Friend": {"Nope": 1}})"), Bad));
    // The error must lead through the property that holds the sub-object, so a reader can find
    // which part of the file is wrong.
    EXPECT_NE(Bad.GetErrorText().find("Friend"), FString::npos) << Bad.GetErrorText();

    // Without a held object the JSON object is no reference.
    Owner->Friend = nullptr;
    FJsonReadContext Empty;
    EXPECT_FALSE(ReadObjectPropertiesFromJson(Owner, json::parse(R"({"Friend": {"Count": 1}})"), Empty));
    Owner->MarkPendingKill();
    PurgePendingKillObjects();
}

class Localization : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The table is cleared on both sides of each test, so neither earlier texts nor those
        // loaded here reach other tests.
        FTextLocalization::Get().Clear();
        SetContentRoot(Dir.Path().string());
    }
    void TearDown() override
    {
        SetContentRoot("Content");
        FTextLocalization::Get().Clear();
    }
    FScratchDir Dir;
};

TEST_F(Localization, TheQuarnTextsLoadFromTheContentFile)
{
    const FText Prompt = NSLOCTEXT("Quarn", "OpenChest", "Open the chest");
    Dir.Write("Localization/Quarn.json", R"({"Texts": {"OpenChest": "Kiste öffnen", "RoomBoss": "Boss"}})");
    FString Error;
    ASSERT_TRUE(LoadTextLocalization("Quarn", &Error)) << Error;
    // Texts made before the load read the loaded strings.
    EXPECT_EQ(Prompt.ToString(), "Kiste öffnen");
    // The key is the same but the namespace is not, so the loaded string must not apply and the
    // source text is shown.
    EXPECT_EQ(NSLOCTEXT("Other", "OpenChest", "Open the chest").ToString(), "Open the chest");
}

TEST_F(Localization, ABrokenFileChangesNothing)
{
    struct FCase
    {
        const char* File;
        const char* Error;
    };
    // A null File means that no file is written. The second case pairs a good entry with a bad
    // one, to show that the good one is not applied on its own.
    const FCase Cases[] = {
        {nullptr, "there is no file Localization/Quarn.json"},
        {R"({"Texts": {"OpenChest": "x", "Bad": 3}})", "the text of key \"Bad\" is not a string"},
        {R"({"Texts": ["OpenChest"]})", "\"Texts\" must be an object"},
        {R"({"Texts": {}, "Extra": 1})", "unexpected entry \"Extra\""},
        {R"({"Texts": {)", "cannot load the texts of namespace \"Quarn\""},
    };
    for (const FCase& Case : Cases)
    {
        // Takes away the file of the previous case, so that each one starts clean; removing a file
        // that does not exist is no error.
        std::filesystem::remove(Dir.Path() / "Localization/Quarn.json");
        if (Case.File)
        {
            Dir.Write("Localization/Quarn.json", Case.File);
        }
        FString Error;
        EXPECT_FALSE(LoadTextLocalization("Quarn", &Error));
        EXPECT_NE(Error.find(Case.Error), FString::npos) << Error;
        // The source text must still show. After the second case this proves that the file is
        // checked as a whole before any entry is stored, or "x" would appear here.
        EXPECT_EQ(NSLOCTEXT("Quarn", "OpenChest", "Open the chest").ToString(), "Open the chest");
    }
    FString Error;
    // The namespace becomes part of the file name, as in Localization/Quarn.json, so a name with
    // path parts in it is refused as a name.
    EXPECT_FALSE(LoadTextLocalization("../Quarn", &Error));
    EXPECT_NE(Error.find("not a namespace name"), FString::npos) << Error;
}
} // namespace
