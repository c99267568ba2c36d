/*
 * Checks the reflection data that UClass keeps for native classes: lookup by script path, the
 * parent chain, property and function lists, interface casts and TSubclassOf. The tests share no
 * fixture; they read the class objects returned by StaticClass() and make instances with NewObject
 * where a property offset or a cast needs a real object. Expected lists are compared in full and
 * in order, so adding, moving or re-flagging a member of the test types means editing them here
 * too.
 */
#include "ObjectTestTypes.h"

#include "Object/Class.h"
#include "Object/Interface.h"
#include "Object/SubclassOf.h"

#include <gtest/gtest.h>

TEST(Class, NativeClassesAreFoundByScriptPath)
{
    // A null Expected means the lookup must fail, so hits and misses run through one loop and one
    // comparison.
    struct FCase
    {
        const char* Path;
        UClass* Expected;
    };
    const FCase Cases[] = {
        {"/Script/CoreUObject.Object", UObject::StaticClass()},
        {"/Script/ObjectTests.TestThing", UTestThing::StaticClass()},
        {"/script/objecttests.testthing", UTestThing::StaticClass()}, // paths are names: case-blind
        {"/Script/Engine.PrimaryDataAsset", UPrimaryDataAsset::StaticClass()},
        {"/Script/Engine.SaveGame", USaveGame::StaticClass()},
        {"/Script/ObjectTests.UTestThing", nullptr}, // the prefix letter is not part of the name
        {"/Script/Elsewhere.TestThing", nullptr},
        {"/Script/TrevikRuntime.TrevikMapBounds", nullptr},
    };
    for (const FCase& Case : Cases)
    {
        // Both sides are UClass pointers, so the lookup must give the very object StaticClass()
        // returns. The path is streamed out because the loop gives each case the same source line.
        EXPECT_EQ(FindNativeClass(Case.Path), Case.Expected) << Case.Path;
    }
    EXPECT_EQ(UTestThing::StaticClass()->GetName(), "TestThing");
    EXPECT_EQ(UTestThing::StaticClass()->GetPathName(), "/Script/ObjectTests.TestThing");
}

TEST(Class, ParentChainAndFlags)
{
    UClass* GrandChild = UTestGrandChild::StaticClass();
    EXPECT_EQ(GrandChild->GetSuperClass(), UTestChild::StaticClass());
    EXPECT_EQ(UTestChild::StaticClass()->GetSuperClass(), UTestThing::StaticClass());
    EXPECT_EQ(UObject::StaticClass()->GetSuperClass(), nullptr);
    EXPECT_TRUE(GrandChild->IsChildOf<UTestThing>());
    // A class counts as a child of itself, so IsChildOf works as an "is this or derives from this"
    // test. A null base gives false, as checked below.
    EXPECT_TRUE(GrandChild->IsChildOf(GrandChild));
    EXPECT_FALSE(UTestThing::StaticClass()->IsChildOf<UTestChild>());
    EXPECT_FALSE(GrandChild->IsChildOf(nullptr));

    EXPECT_TRUE(GrandChild->IsNative());
    // For a native class this is the class itself; a class loaded from content gives its native
    // parent instead.
    EXPECT_EQ(GrandChild->GetNativeClass(), GrandChild);
    EXPECT_TRUE(UTestAbstract::StaticClass()->IsAbstract());
    EXPECT_FALSE(UTestThing::StaticClass()->IsAbstract());
    EXPECT_TRUE(UTestUsable::StaticClass()->IsInterface());
    EXPECT_TRUE(UTestUsable::StaticClass()->IsAbstract());
    EXPECT_FALSE(UTestChild::StaticClass()->IsInterface());
}

TEST(Class, PropertiesListBasesFirstWithTheirFlags)
{
    const UClass* Child = UTestChild::StaticClass();
    std::vector<FString> Names;
    for (const FProperty* Property : Child->GetProperties())
    {
        Names.push_back(Property->GetName());
    }
    // The order is part of the contract: the members UTestChild inherits come first and its own
    // bChildFlag ends the list.
    EXPECT_EQ(Names, (std::vector<FString>{"Count", "Label", "Health", "Secret", "Friend", "Friends", "Inner",
                                           "WeakFriend", "bChildFlag"}));

    // The lookup ignores case: "health" finds the property listed above as "Health". It also
    // starts at UTestChild although the property is inherited.
    const FProperty* Health = Child->FindPropertyByName("health");
    ASSERT_NE(Health, nullptr);
    // A notification makes the property replicated with notification.
    EXPECT_TRUE(Health->HasAnyFlags(CPF_Replicated));
    EXPECT_TRUE(Health->HasAnyFlags(CPF_RepNotify));
    EXPECT_EQ(Health->GetRepNotifyFunction(), FName("OnRep_Health"));
    // The comparison is by address, so it relies on TypeOf giving one shared descriptor for each
    // type.
    EXPECT_EQ(&Health->GetType(), &TypeOf<float>());
    EXPECT_TRUE(Child->FindPropertyByName("Count")->HasAnyFlags(CPF_SaveGame));
    EXPECT_FALSE(Child->FindPropertyByName("Label")->HasAnyFlags(CPF_SaveGame));
    EXPECT_EQ(Child->FindPropertyByName("Missing"), nullptr);

    // Properties reach the member of the object they are given.
    UTestChild* Object = NewObject<UTestChild>();
    *static_cast<int32*>(Child->FindPropertyByName("Count")->GetValuePtr(Object)) = 42;
    EXPECT_EQ(Object->Count, 42);
    // A bool on the derived class must resolve to its own address in the object, just as the
    // inherited Count does.
    EXPECT_EQ(Child->FindPropertyByName("bChildFlag")->GetValuePtr(Object), &Object->bChildFlag);

    // The purge visits exactly the properties holding hard pointers.
    std::vector<FString> Referencing;
    for (const FProperty* Property : Child->GetReferenceProperties())
    {
        Referencing.push_back(Property->GetName());
    }
    // WeakFriend is in the full property list but absent here, because a weak pointer does not
    // keep its target. Inner is a struct and is listed for the hard pointer inside it.
    EXPECT_EQ(Referencing, (std::vector<FString>{"Friend", "Friends", "Inner"}));
}

TEST(Class, FunctionsAreFoundOnTheClassAndItsBases)
{
    // Asked of the grandchild in lower case, yet the function found still belongs to UTestThing,
    // the class that declares it. The lookup walks up the bases and makes no copy per class.
    const UFunction* Split = UTestGrandChild::StaticClass()->FindFunctionByName("split");
    ASSERT_NE(Split, nullptr);
    EXPECT_EQ(Split->GetOwnerClass(), UTestThing::StaticClass());
    ASSERT_EQ(Split->GetParams().size(), 3u);
    EXPECT_EQ(Split->GetParams()[1].Name, FName("Half"));
    EXPECT_FALSE(Split->GetParams()[0].bOut);
    EXPECT_TRUE(Split->GetParams()[1].bOut);
    EXPECT_EQ(Split->GetReturnType(), &TypeOf<bool>());

    const UFunction* GetFriend = UTestThing::StaticClass()->FindFunctionByName("GetFriend");
    EXPECT_TRUE(GetFriend->HasAnyFunctionFlags(FUNC_Const));
    EXPECT_EQ(GetFriend->GetParams().size(), 0u);
    EXPECT_TRUE(UTestThing::StaticClass()->FindFunctionByName("Twice")->HasAnyFunctionFlags(FUNC_Static));
    EXPECT_TRUE(UTestThing::StaticClass()->FindFunctionByName("TakeFriend")->HasAnyFunctionFlags(FUNC_NetServer));
    // Unnamed parameters are numbered.
    EXPECT_EQ(UTestThing::StaticClass()->FindFunctionByName("Scale")->GetParams()[1].Name, FName("Param1"));
    EXPECT_EQ(UTestThing::StaticClass()->FindFunctionByName("Nothing"), nullptr);
}

TEST(Class, InterfacesAreMixInsWithAClassCheck)
{
    UTestChild* Child = NewObject<UTestChild>(nullptr, nullptr, "Door");
    UTestGrandChild* GrandChild = NewObject<UTestGrandChild>(nullptr, nullptr, "Chest");
    UTestThing* Plain = NewObject<UTestThing>();

    EXPECT_TRUE(UTestChild::StaticClass()->ImplementsInterface(UTestUsable::StaticClass()));
    EXPECT_TRUE(UTestGrandChild::StaticClass()->ImplementsInterface(UTestUsable::StaticClass()));
    EXPECT_FALSE(UTestThing::StaticClass()->ImplementsInterface(UTestUsable::StaticClass()));

    // Going through UObject* hides the static type, so the cast has to find the interface from the
    // object's class at run time.
    ITestUsable* Usable = Cast<ITestUsable>(static_cast<UObject*>(Child));
    ASSERT_NE(Usable, nullptr);
    EXPECT_EQ(Usable, static_cast<ITestUsable*>(Child)); // the mix-in's own address
    EXPECT_EQ(Usable->Use(), "used Door");
    // The grandchild gets the interface through its base UTestChild, and the same Use call must
    // still see the right object's name.
    ASSERT_NE(Cast<ITestUsable>(static_cast<UObject*>(GrandChild)), nullptr);
    EXPECT_EQ(Cast<ITestUsable>(static_cast<UObject*>(GrandChild))->Use(), "used Chest");
    EXPECT_EQ(Cast<ITestUsable>(static_cast<UObject*>(Plain)), nullptr);
    EXPECT_EQ(Cast<ITestUsable>(static_cast<UObject*>(nullptr)), nullptr);
}

TEST(Class, SubclassOfHoldsOnlyMatchingClasses)
{
    TSubclassOf<UTestThing> Thing = UTestGrandChild::StaticClass();
    EXPECT_EQ(Thing.Get(), UTestGrandChild::StaticClass());
    EXPECT_NE(Thing.GetDefaultObject(), nullptr);
    // Assigning a class outside UTestThing compiles, since any UClass* is accepted; the mismatch
    // is found at run time and leaves the holder null, the same state as a default-made one.
    TSubclassOf<UTestThing> Wrong = UTestAsset::StaticClass();
    EXPECT_EQ(Wrong.Get(), nullptr);
    EXPECT_EQ(Wrong.GetDefaultObject(), nullptr);
    EXPECT_EQ(TSubclassOf<UTestThing>().Get(), nullptr);
}
