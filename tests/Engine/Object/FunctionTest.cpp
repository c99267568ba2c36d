/*
 * Calls reflected functions by name, with arguments given as C++ values or as JSON, and checks
 * both the results and the refusals. The templated helpers compare each C++ argument's type with
 * the function's declared parameters before calling, and hand back an outcome that tests as false
 * and carries an error text when something does not fit. The last test does the same by hand with
 * a function frame: fill the parameters from JSON, invoke it on an object, then read the result
 * and the out parameters from the frame.
 */
#include "ObjectTestTypes.h"

#include "Object/Function.h"
#include "Object/PropertyJson.h"

#include <gtest/gtest.h>

using nlohmann::json;

TEST(CallByName, NativeArgumentsResultsAndOutParameters)
{
    UTestThing* Thing = NewObject<UTestThing>();

    int32 Sum = 0;
    // The variable that receives the result stands between the function name and the arguments, so
    // this is Add(40, 2).
    ASSERT_TRUE(CallFunctionByNameWithResult(Thing, "Add", Sum, 40, 2));
    EXPECT_EQ(Sum, 42);

    // Text parameters take a string literal as well as an FString.
    EXPECT_TRUE(CallFunctionByName(Thing, "SetLabel", "from a literal"));
    EXPECT_EQ(Thing->Label, "from a literal");
    const FString Label = "from a string";
    EXPECT_TRUE(CallFunctionByName(Thing, "SetLabel", Label));
    EXPECT_EQ(Thing->Label, Label);

    int32 Half = 0;
    int32 Rest = 0;
    bool bValid = false;
    // Split returns a bool and writes two out parameters: 9 gives Half = 4 and Rest = 5. The
    // variables are passed in their parameter positions and are changed in place.
    ASSERT_TRUE(CallFunctionByNameWithResult(Thing, "Split", bValid, 9, Half, Rest));
    EXPECT_TRUE(bValid);
    EXPECT_EQ(Half, 4);
    EXPECT_EQ(Rest, 5);

    float Scaled = 0.0f;
    // The literal types count: the first parameter is a float, so 1.5f needs its suffix. A double
    // in that place is refused, as a row in RefusedCallsSayWhy shows.
    ASSERT_TRUE(CallFunctionByNameWithResult(Thing, "Scale", Scaled, 1.5f, 4.0));
    EXPECT_EQ(Scaled, 6.0f);

    FTestInner Inner;
    ASSERT_TRUE(CallFunctionByNameWithResult(Thing, "MakeInner", Inner, 17));
    EXPECT_EQ(Inner.Count, 17);
    ETestColour Colour = ETestColour::Red;
    ASSERT_TRUE(CallFunctionByNameWithResult(Thing, "NextColour", Colour, ETestColour::None));
    EXPECT_EQ(Colour, ETestColour::Red);

    // A result may be dropped; a void function gives none.
    EXPECT_TRUE(CallFunctionByName(Thing, "Add", 1, 2));
    EXPECT_TRUE(CallFunctionByName(Thing, "OnRep_Health"));
    EXPECT_EQ(Thing->RepNotifies, 1);
}

TEST(CallByName, ObjectArgumentsAndResultsFollowTheClassChain)
{
    UTestThing* Thing = NewObject<UTestThing>();
    UTestChild* Child = NewObject<UTestChild>();

    EXPECT_TRUE(CallFunctionByName(Thing, "TakeFriend", Child)); // a child for a base parameter
    EXPECT_EQ(Thing->Friend, Child);
    // The static type is now just UObject, which does not prove that the object fits, so the
    // decision rests on its actual class.
    UObject* AsObject = Thing;
    EXPECT_TRUE(CallFunctionByName(Thing, "TakeFriend", AsObject)); // checked at run time
    EXPECT_EQ(Thing->Friend, Thing);
    EXPECT_TRUE(CallFunctionByName(Thing, "TakeFriend", nullptr));
    EXPECT_EQ(Thing->Friend, nullptr);

    const FCallResult Wrong = CallFunctionByName(Thing, "TakeFriend", NewObject<UTestAsset>(nullptr, nullptr, "Asset"));
    EXPECT_FALSE(Wrong);
    EXPECT_EQ(Wrong.Error, "TestThing.TakeFriend: argument 1 (NewFriend) is reference to TestThing, given Asset (TestAsset)");
    // Friend was null before the refused call and still is, so the function body did not run.
    EXPECT_EQ(Thing->Friend, nullptr);

    Thing->Friend = Child;
    // A result variable may have a base type of the declared return type; the reverse is refused
    // at the end of this test.
    UObject* Friend = nullptr;
    ASSERT_TRUE(CallFunctionByNameWithResult(Thing, "GetFriend", Friend));
    EXPECT_EQ(Friend, Child);
    // A pointer to a const object takes any object of the class, const or not.
    int32 Counted = 0;
    Child->Count = 8;
    ASSERT_TRUE(CallFunctionByNameWithResult(Thing, "CountOf", Counted, Child));
    EXPECT_EQ(Counted, 8);
    const UTestThing* ConstThing = Thing;
    ASSERT_TRUE(CallFunctionByNameWithResult(Thing, "CountOf", Counted, ConstThing));
    // Thing was not given a Count, so this is the value its constructor sets.
    EXPECT_EQ(Counted, 3);

    // Friend really is a TestChild at this point, yet the call is refused: the declared return
    // type decides, not the object that would come back.
    UTestChild* ChildResult = nullptr;
    // A TestThing result cannot be promised as a TestChild.
    EXPECT_FALSE(CallFunctionByNameWithResult(Thing, "GetFriend", ChildResult));
}

TEST(CallByName, StaticFunctionsNeedNoObject)
{
    int32 Doubled = 0;
    ASSERT_TRUE(CallStaticFunctionByNameWithResult(UTestThing::StaticClass(), "Twice", Doubled, 21));
    EXPECT_EQ(Doubled, 42);
    // A static function can also be called through an object, here one of a child class that finds
    // Twice in its parent.
    ASSERT_TRUE(CallFunctionByNameWithResult(NewObject<UTestChild>(), "Twice", Doubled, 5));
    EXPECT_EQ(Doubled, 10);
    // Add works on an instance, so a class alone is not enough to call it.
    EXPECT_FALSE(CallStaticFunctionByNameWithResult(UTestThing::StaticClass(), "Add", Doubled, 1, 2));
}

TEST(CallByName, RefusedCallsSayWhy)
{
    UTestThing* Thing = NewObject<UTestThing>();
    int32 Result = 0;
    // A const variable cannot receive an out value, so passing it for Half is refused just like
    // passing a literal.
    const int32 Constant = 3;
    struct FCase
    {
        FCallResult Outcome;
        const char* Message;
    };
    // The calls run while this array is being built; the loop below only inspects the stored
    // outcomes.
    const FCase Cases[] = {
        {CallFunctionByName(Thing, "Nope"), "TestThing has no function Nope"},
        {CallFunctionByName(Thing, "Add", 1), "TestThing.Add takes 2 arguments, 1 given"},
        {CallFunctionByName(Thing, "Add", 1, 2, 3), "TestThing.Add takes 2 arguments, 3 given"},
        {CallFunctionByName(Thing, "Add", 1, 2.0f), "TestThing.Add: argument 2 (B) is int32, given float"},
        {CallFunctionByName(Thing, "Scale", 1.0, 2.0), "TestThing.Scale: argument 1 (Param0) is float, given double"},
        {CallFunctionByName(Thing, "SetLabel", 5), "TestThing.SetLabel: argument 1 (NewLabel) is FString, given int32"},
        {CallFunctionByName(Thing, "Add", "1", 2), "TestThing.Add: argument 1 (A) is int32, given text"},
        {CallFunctionByName(Thing, "TakeFriend", 5), "argument 1 (NewFriend) is reference to TestThing, given int32"},
        {CallFunctionByName(Thing, "Add", Thing, 2), "argument 1 (A) is int32, given an object"},
        {CallFunctionByName(Thing, "Split", 9, Result, 4), "argument 3 (Rest) is an out parameter: pass a variable"},
        {CallFunctionByName(Thing, "Split", 9, Constant, Result), "argument 2 (Half) is an out parameter"},
        {CallFunctionByNameWithResult(Thing, "SetLabel", Result, "x"), "TestThing.SetLabel returns nothing, not int32"},
        {CallFunctionByName(nullptr, "Add", 1, 2), "cannot call Add: the object is null or destroyed"},
    };
    for (const FCase& Case : Cases)
    {
        EXPECT_FALSE(Case.Outcome) << Case.Message;
        // Searched as a substring because several rows leave out the leading "TestThing.Function:"
        // part of the message.
        EXPECT_NE(Case.Outcome.Error.find(Case.Message), FString::npos)
            << "wanted: " << Case.Message << "\n  got: " << Case.Outcome.Error;
    }

    Thing->MarkPendingKill();
    // The object is marked but not purged, so the call can still look at it and refuse. It must
    // come before the purge, after which Thing dangles.
    EXPECT_EQ(CallFunctionByName(Thing, "Add", 1, 2).Error, "cannot call Add: the object is null or destroyed");
    PurgePendingKillObjects();
}

TEST(CallByName, FramesCarryArgumentsAsJson)
{
    UTestThing* Thing = NewObject<UTestThing>();
    const UFunction* Split = Thing->GetClass()->FindFunctionByName("Split");
    // A frame belongs to one function and holds the storage for its parameters and its result
    // between the steps below.
    FFunctionFrame Frame(*Split);
    FJsonReadContext Read("Split");
    // The JSON array is positional and needs an entry for out parameters too; the two zeros are
    // placeholders that the call overwrites.
    ASSERT_TRUE(Frame.ReadParamsFromJson(json::parse("[11, 0, 0]"), Read)) << Read.GetErrorText();
    ASSERT_TRUE(Frame.Invoke(Thing));
    // The result comes as an untyped pointer, so the cast must name the function's declared return
    // type.
    EXPECT_TRUE(*static_cast<bool*>(Frame.GetResult()));
    FJsonWriteContext Write;
    json Args;
    Frame.WriteParamsToJson(Args, Write);
    // The input stays and the out parameters are filled in: 11 splits into 5 and 6.
    EXPECT_EQ(Args, json::parse("[11, 5, 6]"));

    FJsonReadContext Bad("Split");
    // Leaving out the last out parameter makes the count wrong: three entries are wanted, two are
    // given.
    EXPECT_FALSE(Frame.ReadParamsFromJson(json::parse("[11, 0]"), Bad));
    EXPECT_NE(Bad.GetErrorText().find("takes 3 arguments, 2 given"), FString::npos);
    // A new context keeps this error text apart from the one before. The quoted "11" is not
    // converted to a number.
    FJsonReadContext WrongType("Split");
    EXPECT_FALSE(Frame.ReadParamsFromJson(json::parse("[\"11\", 0, 0]"), WrongType));
    EXPECT_NE(WrongType.GetErrorText().find("Split: Value: expected a whole number"), FString::npos)
        << WrongType.GetErrorText();

    // Object arguments come through the read context's resolver (here: by name).
    const UFunction* Take = Thing->GetClass()->FindFunctionByName("TakeFriend");
    FFunctionFrame TakeFrame(*Take);
    UTestThing* Named = NewObject<UTestThing>(nullptr, nullptr, "Named");
    FJsonReadContext Resolving;
    // The resolver turns a JSON value into an object. On failure it returns null and sets Error,
    // and that text ends up in the context's error text, as the Nobody case below checks.
    Resolving.ResolveObject = [](const json& Value, UClass& Class, FString& Error) -> UObject*
    {
        UObject* Found = FindObjectWithOuter(nullptr, FName(Value.get<std::string>()));
        if (!Found)
        {
            Error = "no object " + Value.get<std::string>() + " of " + Class.GetName();
        }
        return Found;
    };
    ASSERT_TRUE(TakeFrame.ReadParamsFromJson(json::parse(R"(["Named"])"), Resolving)) << Resolving.GetErrorText();
    ASSERT_TRUE(TakeFrame.Invoke(Thing));
    EXPECT_EQ(Thing->Friend, Named);
    FJsonReadContext Missing;
    Missing.ResolveObject = Resolving.ResolveObject;
    EXPECT_FALSE(TakeFrame.ReadParamsFromJson(json::parse(R"(["Nobody"])"), Missing));
    EXPECT_NE(Missing.GetErrorText().find("no object Nobody of TestThing"), FString::npos);

    // A frame checks its object like a native call.
    EXPECT_FALSE(TakeFrame.Invoke(NewObject<UTestAsset>()));
    // TakeFriend needs an instance, so null is refused here, while the static Twice below runs
    // with null.
    EXPECT_FALSE(TakeFrame.Invoke(nullptr));
    FFunctionFrame Static(*Thing->GetClass()->FindFunctionByName("Twice"));
    FJsonReadContext StaticRead;
    ASSERT_TRUE(Static.ReadParamsFromJson(json::parse("[8]"), StaticRead));
    ASSERT_TRUE(Static.Invoke(nullptr));
    EXPECT_EQ(*static_cast<int32*>(Static.GetResult()), 16);
}
