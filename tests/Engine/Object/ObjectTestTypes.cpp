/*
 * Registers the shared test types with the reflection layer and implements the parts of UTestThing
 * that need more than one line. The builder calls bind a string name to a member pointer, and
 * those strings are the keys the JSON tests read and write and the names the delegate calls look
 * up. The handlers append a line to Calls, so a test can check which ran and in what order. Three
 * of them act on an event reached through GTestCountEvent, which must be set before they run.
 */
#include "ObjectTestTypes.h"



// These strings are the spellings used in JSON. A value with no entry has no name and is written
// as its number instead, as the tests do with 200.
QUARN_DEFINE_ENUM(ETestColour, {{ETestColour::Red, "Red"},
                                {ETestColour::Green, "Green"},
                                {ETestColour::Blue, "Blue"},
                                {ETestColour::None, "None"}});
QUARN_DEFINE_ENUM(ETestSigned, {{ETestSigned::Low, "Low"}, {ETestSigned::High, "High"}});

// Every field is registered, so a misspelt key such as "Cuont" can be told apart from a real one
// and refused by name.
QUARN_DEFINE_STRUCT(FTestInner)
{
    Builder.Property("Count", &FTestInner::Count);
    Builder.Property("Tag", &FTestInner::Tag);
    Builder.Property("Scale", &FTestInner::Scale);
    Builder.Property("Thing", &FTestInner::Thing);
}

// A field added to FTestRecordFields needs a line here too, or the JSON round trip will pass it by
// without a test noticing.
QUARN_DEFINE_STRUCT(FTestRecord)
{
    Builder.Property("bFlag", &FTestRecord::bFlag);
    Builder.Property("I8", &FTestRecord::I8);
    Builder.Property("U8", &FTestRecord::U8);
    Builder.Property("I16", &FTestRecord::I16);
    Builder.Property("U16", &FTestRecord::U16);
    Builder.Property("I32", &FTestRecord::I32);
    Builder.Property("U32", &FTestRecord::U32);
    Builder.Property("I64", &FTestRecord::I64);
    Builder.Property("U64", &FTestRecord::U64);
    Builder.Property("F", &FTestRecord::F);
    Builder.Property("D", &FTestRecord::D);
    Builder.Property("Text", &FTestRecord::Text);
    Builder.Property("Name", &FTestRecord::Name);
    Builder.Property("Colour", &FTestRecord::Colour);
    Builder.Property("Signed", &FTestRecord::Signed);
    Builder.Property("Point", &FTestRecord::Point);
    Builder.Property("Inner", &FTestRecord::Inner);
    Builder.Property("Numbers", &FTestRecord::Numbers);
    Builder.Property("Floats", &FTestRecord::Floats);
    Builder.Property("Doubles", &FTestRecord::Doubles);
    Builder.Property("Names", &FTestRecord::Names);
    Builder.Property("Inners", &FTestRecord::Inners);
    Builder.Property("Grid", &FTestRecord::Grid);
    Builder.Property("Asset", &FTestRecord::Asset);
    Builder.Property("WeakAsset", &FTestRecord::WeakAsset);
    Builder.Property("SoftAsset", &FTestRecord::SoftAsset);
    Builder.Property("SoftClass", &FTestRecord::SoftClass);
    Builder.Property("ThingClass", &FTestRecord::ThingClass);
    Builder.Property("AnyClass", &FTestRecord::AnyClass);
}

QUARN_IMPLEMENT_CLASS(UTestThing, "ObjectTests");
QUARN_IMPLEMENT_CLASS(UTestUsable, "ObjectTests");
QUARN_IMPLEMENT_CLASS(UTestChild, "ObjectTests");
QUARN_IMPLEMENT_CLASS(UTestGrandChild, "ObjectTests");
QUARN_IMPLEMENT_CLASS(UTestAbstract, "ObjectTests");
QUARN_IMPLEMENT_CLASS(UTestAsset, "ObjectTests");
QUARN_IMPLEMENT_CLASS(UTestSaveGame, "ObjectTests");

// Both counters are shared by every UTestThing, derived classes included, and are only ever
// incremented here. A test should compare against a value taken beforehand or set them itself
// first.
int32 UTestThing::BeginDestroyCount = 0;
int32 UTestThing::DestructorCount = 0;

void UTestThing::RegisterReflection(TClassBuilder<UTestThing>& Builder)
{
    // Count is the one property here with CPF_SaveGame, so a write filtered for saving yields just
    // {"Count": 12} for a thing whose Count is 12.
    Builder.Property("Count", &UTestThing::Count, CPF_Edit | CPF_SaveGame);
    Builder.Property("Label", &UTestThing::Label, CPF_Edit);
    // The last argument names the notification function, which is registered under the same string
    // further down. Rename both together.
    Builder.Property("Health", &UTestThing::Health, CPF_None, "OnRep_Health");
    // CPF_Transient keeps the value out of written JSON, and reading "Secret" with the default
    // filter is reported as an error.
    Builder.Property("Secret", &UTestThing::Secret, CPF_Transient);
    Builder.Property("Friend", &UTestThing::Friend);
    Builder.Property("Friends", &UTestThing::Friends, CPF_Transient);
    Builder.Property("Inner", &UTestThing::Inner);
    Builder.Property("WeakFriend", &UTestThing::WeakFriend, CPF_Transient);

    Builder.Function("Add", &UTestThing::Add, FUNC_Callable | FUNC_Pure, {"A", "B"});
    Builder.Function("SetLabel", &UTestThing::SetLabel, FUNC_Callable, {"NewLabel"});
    // The names follow the C++ parameter order. Half and Rest are outputs passed by reference,
    // while the bool result has no name in the list.
    Builder.Function("Split", &UTestThing::Split, FUNC_Callable, {"Value", "Half", "Rest"});
    Builder.Function("GetFriend", &UTestThing::GetFriend);
    Builder.Function("TakeFriend", &UTestThing::TakeFriend, FUNC_NetServer | FUNC_NetReliable, {"NewFriend"});
    Builder.Function("CountOf", &UTestThing::CountOf, FUNC_Pure, {"Other"});
    Builder.Function("Scale", &UTestThing::Scale);
    Builder.Function("MakeInner", &UTestThing::MakeInner);
    Builder.Function("NextColour", &UTestThing::NextColour);
    Builder.Function("OnRep_Health", &UTestThing::OnRep_Health, FUNC_None);
    Builder.StaticFunction("Twice", &UTestThing::Twice, FUNC_Pure, {"Value"});
    Builder.Function("HandleBuilt", &UTestThing::HandleBuilt);
    Builder.Function("HandleBuiltAsObject", &UTestThing::HandleBuiltAsObject);
    Builder.Function("HandleReasons", &UTestThing::HandleReasons);
    Builder.Function("HandleCount", &UTestThing::HandleCount);
    Builder.Function("HandleCountAndRemoveSelf", &UTestThing::HandleCountAndRemoveSelf);
    Builder.Function("HandleCountAndClear", &UTestThing::HandleCountAndClear);
    Builder.Function("HandleCountAndAdd", &UTestThing::HandleCountAndAdd);
    Builder.Function("HandleCountAndDestroy", &UTestThing::HandleCountAndDestroy);
    // Takes a float where FTestCountEvent carries an int32, so its signature does not fit that
    // event.
    Builder.Function("HandleWrongType", &UTestThing::HandleWrongType);
}

void UTestThing::BeginDestroy()
{
    ++BeginDestroyCount;
}

UTestThing::~UTestThing()
{
    ++DestructorCount;
}

// The handlers that change the event they are called from live in the delegate
// tests, which own the event.
void UTestThing::HandleBuilt(UTestThing* Source)
{
    Calls.push_back("built " + (Source ? Source->GetName() : FString("null")));
}

void UTestThing::HandleBuiltAsObject(UObject* Source)
{
    Calls.push_back("object " + (Source ? Source->GetName() : FString("null")));
}

void UTestThing::HandleReasons(UTestThing* Source, const std::vector<FString>& Reasons)
{
    // Source is dereferenced directly, so unlike the two handlers above this one needs a non-null
    // source. Only the number of reasons is recorded, not their text.
    Calls.push_back("reasons " + Source->GetName() + " " + std::to_string(Reasons.size()));
}

void UTestThing::HandleCount(int32 Value)
{
    Calls.push_back("count " + std::to_string(Value));
}

// A borrowed pointer: nothing here creates or frees the event. It starts null and the handlers
// below that use it do not check it, so a test has to point it at a live event before
// broadcasting.
FTestCountEvent* GTestCountEvent = nullptr;

void UTestThing::HandleCountAndRemoveSelf(int32 Value)
{
    // Recorded before the event is changed, so the entry is there whatever the change does to the
    // rest of the broadcast.
    Calls.push_back("count " + std::to_string(Value));
    // Object and function name together pick the binding, so the string must match the name
    // registered for this handler.
    GTestCountEvent->RemoveDynamic(this, "HandleCountAndRemoveSelf");
}

void UTestThing::HandleCountAndClear(int32 Value)
{
    Calls.push_back("count " + std::to_string(Value));
    GTestCountEvent->Clear();
}

// Binds the friend while the event runs.
void UTestThing::HandleCountAndAdd(int32 Value)
{
    Calls.push_back("count " + std::to_string(Value));
    // Friend has to be set before the event fires. The friend is bound to the plain HandleCount,
    // so its own call does not bind anything further.
    GTestCountEvent->AddDynamic(Friend, "HandleCount");
}

// Destroys the friend while the event runs.
void UTestThing::HandleCountAndDestroy(int32 Value)
{
    Calls.push_back("count " + std::to_string(Value));
    // Only the friend is marked, so this object can go on to receive later broadcasts. Friend must
    // not be null.
    Friend->MarkPendingKill();
}

void UTestChild::RegisterReflection(TClassBuilder<UTestChild>& Builder)
{
    Builder.Property("bChildFlag", &UTestChild::bChildFlag, CPF_Edit);
    // Records the interface with the reflection layer; the C++ base class alone says nothing to
    // it.
    Builder.Implements<ITestUsable>();
}

void UTestAbstract::RegisterReflection(TClassBuilder<UTestAbstract>& Builder)
{
    Builder.Abstract();
}

void UTestAsset::RegisterReflection(TClassBuilder<UTestAsset>& Builder)
{
    // PostLoads is left out of this list because it counts hook calls and is not part of the
    // asset's data.
    Builder.Property("CellSize", &UTestAsset::CellSize, CPF_Edit);
    Builder.Property("DisplayName", &UTestAsset::DisplayName, CPF_Edit);
    Builder.Property("Next", &UTestAsset::Next, CPF_Edit);
    Builder.Property("ThingClass", &UTestAsset::ThingClass, CPF_Edit);
    Builder.Property("SoftNext", &UTestAsset::SoftNext, CPF_Edit);
    Builder.Property("Colours", &UTestAsset::Colours, CPF_Edit);
    Builder.Property("Record", &UTestAsset::Record, CPF_Edit);
}

void UTestSaveGame::RegisterReflection(TClassBuilder<UTestSaveGame>& Builder)
{
    Builder.Property("Seed", &UTestSaveGame::Seed, CPF_SaveGame);
    Builder.Property("Version", &UTestSaveGame::Version, CPF_SaveGame);
    Builder.Property("Record", &UTestSaveGame::Record, CPF_SaveGame);
    Builder.Property("Theme", &UTestSaveGame::Theme, CPF_SaveGame);
    Builder.Property("VisitedRooms", &UTestSaveGame::VisitedRooms, CPF_SaveGame);
    // Registered without CPF_SaveGame on purpose of the test: a save-filtered write leaves it out,
    // so a loaded object shows the default of 5.
    Builder.Property("NotSaved", &UTestSaveGame::NotSaved);
}

