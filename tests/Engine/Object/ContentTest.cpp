/*
 * Exercises loading of assets and classes from JSON files under a content root. Each test runs on
 * a fixture that writes a few linked files into a scratch folder and points the global root at it,
 * so paths such as /QuarnDungeon/Props/X.X map to QuarnDungeon/Props/X.json there. The first tests
 * follow good files through load, find and soft pointers; the middle ones feed in bad paths, links
 * and file contents and match the messages; the last cover cycles, depth, a change of root and
 * writing references back as paths. Loaded objects and the root are process-wide, so the fixture
 * must reset both after each test.
 */
#include "ObjectTestTypes.h"

#include "Object/Content.h"
#include "Object/PropertyJson.h"
#include "Object/SoftObjectPtr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using nlohmann::json;

namespace
{
const FString MinePath = "/QuarnDungeon/Themes/Mine/DA_Quarn_Theme_Mine.DA_Quarn_Theme_Mine";
// The _C suffix makes this a path to the class held by BP_Quarn_Door.json, not to an asset in that
// file.
const FString DoorClassPath = "/QuarnDungeon/Props/BP_Quarn_Door.BP_Quarn_Door_C";

// The four files form a small graph: Mine refers hard to Crypt and to the Door class, and softly
// to Cave. Loading Mine therefore touches three files and must leave Cave alone.
class Content : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root is set before the files exist, which works because files are looked for when a
        // load asks for them.
        SetContentRoot(Dir.Path().string());
        Dir.Write("QuarnDungeon/Themes/Mine/DA_Quarn_Theme_Mine.json", R"({
            "Class": "/Script/ObjectTests.TestAsset",
            "Properties": {
                "CellSize": 500,
                "DisplayName": "Mine",
                "Next": "/QuarnDungeon/Themes/Crypt/DA_Quarn_Theme_Crypt.DA_Quarn_Theme_Crypt",
                "ThingClass": "/QuarnDungeon/Props/BP_Quarn_Door.BP_Quarn_Door_C",
                "SoftNext": "/QuarnDungeon/Themes/Cave/DA_Quarn_Theme_Cave.DA_Quarn_Theme_Cave",
                "Colours": ["Blue", "None"]
            }
        })");
        Dir.Write("QuarnDungeon/Themes/Crypt/DA_Quarn_Theme_Crypt.json",
                  R"({"Class": "/Script/ObjectTests.TestAsset", "Properties": {"DisplayName": "Crypt"}})");
        Dir.Write("QuarnDungeon/Themes/Cave/DA_Quarn_Theme_Cave.json",
                  R"({"Class": "/Script/ObjectTests.TestAsset", "Properties": {"DisplayName": "Cave"}})");
        Dir.Write("QuarnDungeon/Props/BP_Quarn_Door.json", R"({
            "ParentClass": "/Script/ObjectTests.TestChild",
            "Properties": {"Count": 11, "Label": "door", "bChildFlag": false}
        })");
    }

    // Runs before Dir and Log are destroyed, so the global root no longer names the scratch folder
    // when that goes away.
    void TearDown() override
    {
        SetContentRoot("Content");
        // Changing the root only marks the loaded assets for removal; the purge completes it, so
        // the next test does not start with this test's objects waiting.
        PurgePendingKillObjects();
    }

    // Loads a file written under a short path and returns the load's message.
    FString LoadError(const FString& Path)
    {
        FString Error;
        // Every caller of this helper expects failure, so a load that succeeds is reported here,
        // with its path, and the empty message then fails the caller's own check as well.
        EXPECT_EQ(LoadObject<UTestAsset>(Path, &Error), nullptr) << Path;
        return Error;
    }

    FScratchDir Dir;
    // Collects what is logged, so tests can tell a message handed to the caller from one sent to
    // the log.
    FLogCapture Log;
};
} // namespace

TEST_F(Content, AssetsLoadByPathOnceAndReferToEachOther)
{
    // Starting from "not loaded" shows that the object found later comes from this test's load and
    // not from an earlier test using the same path.
    EXPECT_EQ(FindLoadedObject(MinePath), nullptr);
    FString Error;
    UTestAsset* Mine = LoadObject<UTestAsset>(MinePath, &Error);
    ASSERT_NE(Mine, nullptr) << Error;
    EXPECT_EQ(Mine->CellSize, 500.0f);
    EXPECT_EQ(Mine->DisplayName, "Mine");
    EXPECT_EQ(Mine->GetName(), "DA_Quarn_Theme_Mine");
    EXPECT_EQ(Mine->GetPathName(), MinePath);
    EXPECT_TRUE(Mine->IsAsset());
    // The hook must run once for this object, even though loading it also loads Crypt and the Door
    // class on the way.
    EXPECT_EQ(Mine->PostLoads, 1);
    EXPECT_EQ(Mine->Colours, (std::vector<ETestColour>{ETestColour::Blue, ETestColour::None}));

    // Hard references load what they name; soft ones do not.
    ASSERT_NE(Mine->Next, nullptr);
    EXPECT_EQ(Mine->Next->DisplayName, "Crypt");
    EXPECT_EQ(Mine->SoftNext.ToString(), "/QuarnDungeon/Themes/Cave/DA_Quarn_Theme_Cave.DA_Quarn_Theme_Cave");
    // Pending means the path is set but no object with that path is loaded yet; here it proves
    // that loading Mine did not pull in Cave.
    EXPECT_TRUE(Mine->SoftNext.IsPending());
    EXPECT_EQ(Mine->ThingClass.Get(), FindClass(DoorClassPath));

    // Loading again, or finding, gives the same object.
    EXPECT_EQ(LoadObject<UTestAsset>(MinePath), Mine);
    // Finding and loading share one table of loaded objects, so both give back the same pointer.
    EXPECT_EQ(FindLoadedObject<UTestAsset>(MinePath), Mine);
    EXPECT_EQ(LoadObject(nullptr, MinePath), Mine);
    EXPECT_EQ(LoadObject<UTestThing>(MinePath, &Error), nullptr);
    EXPECT_EQ(Error, "cannot load " + MinePath + ": the asset is a TestAsset, not a TestThing");
    // Without a place for the message it goes to the log.
    EXPECT_TRUE(Log.Messages.empty());
    EXPECT_EQ(LoadObject<UTestThing>(MinePath), nullptr);
    // Error still holds the text from the failed load above. The log must hold exactly that one
    // line, so the two ways of reporting share their wording.
    EXPECT_EQ(Log.Messages, std::vector<FString>{Error});
}

TEST_F(Content, SoftPointersResolveWithoutLoadingAndLoadOnRequest)
{
    const TSoftObjectPtr<UTestAsset> Cave(
        FSoftObjectPath("/QuarnDungeon/Themes/Cave/DA_Quarn_Theme_Cave.DA_Quarn_Theme_Cave"));
    EXPECT_FALSE(Cave.IsNull());
    EXPECT_EQ(Cave.Get(), nullptr);
    // A path that is set but not loaded is pending, not null: IsNull looks at the path, Get at the
    // loaded object.
    EXPECT_TRUE(Cave.IsPending());
    // Loading works on a const pointer, because what changes is the set of loaded objects and not
    // the path the pointer stands for.
    UTestAsset* Loaded = Cave.LoadSynchronous();
    ASSERT_NE(Loaded, nullptr);
    EXPECT_EQ(Loaded->DisplayName, "Cave");
    EXPECT_EQ(Cave.Get(), Loaded);
    // Another pointer with the same path sees it without loading.
    EXPECT_EQ(TSoftObjectPtr<UTestAsset>(FSoftObjectPath("/quarndungeon/themes/cave/DA_Quarn_Theme_Cave.DA_Quarn_Theme_Cave"))
                  .ToSoftObjectPath(),
              Cave.ToSoftObjectPath());
    // Made from an object: its path, the object cached.
    const TSoftObjectPtr<UTestAsset> FromObject(Loaded);
    EXPECT_EQ(FromObject.ToString(), Loaded->GetPathName());
    EXPECT_EQ(FromObject.Get(), Loaded);
    // A pointer of another class does not resolve to it.
    EXPECT_EQ(TSoftObjectPtr<UTestThing>(Cave.ToSoftObjectPath()).Get(), nullptr);
    // With no path there is nothing to load, so the result is simply null.
    EXPECT_EQ(TSoftObjectPtr<UTestAsset>().LoadSynchronous(), nullptr);

    FString Error;
    const TSoftObjectPtr<UTestAsset> Missing(FSoftObjectPath("/QuarnDungeon/Missing.Missing"));
    EXPECT_EQ(Missing.LoadSynchronous(&Error), nullptr);
    // Searched for as a part of the text, since the message also carries a "cannot load" prefix
    // with the path. The path /QuarnDungeon/Missing.Missing has become the file name
    // QuarnDungeon/Missing.json.
    EXPECT_NE(Error.find("there is no file QuarnDungeon/Missing.json under the content root"), FString::npos) << Error;

    // The colon splits the text: "/QuarnDungeon/Maps/Hub.Hub" before it is the asset,
    // "PersistentLevel.Door1" after it the sub-object. No Hub file exists here, so splitting needs
    // no load.
    FSoftObjectPath WithSub("/QuarnDungeon/Maps/Hub.Hub:PersistentLevel.Door1");
    EXPECT_EQ(WithSub.GetAssetPathString(), "/QuarnDungeon/Maps/Hub.Hub");
    EXPECT_EQ(WithSub.GetSubPathString(), "PersistentLevel.Door1");
}

TEST_F(Content, ContentClassesAreANativeParentWithOverrides)
{
    // Nothing loads it before it is asked for.
    EXPECT_EQ(FindClass(DoorClassPath), nullptr);
    // Made before the class is loaded and kept until after, so that it can show below that an
    // existing soft pointer starts to resolve once someone else loads its class.
    const TSoftClassPtr<UTestThing> Soft{FSoftObjectPath(DoorClassPath)};
    EXPECT_EQ(Soft.Get(), nullptr);

    FString Error;
    UClass* Door = LoadClass<UTestThing>(DoorClassPath, &Error);
    ASSERT_NE(Door, nullptr) << Error;
    EXPECT_EQ(Door->GetName(), "BP_Quarn_Door_C");
    EXPECT_EQ(Door->GetPathName(), DoorClassPath);
    EXPECT_FALSE(Door->IsNative());
    // Super class and native class agree here because a content class must name a native parent; a
    // content class as parent is refused, as the table of bad class files shows.
    EXPECT_EQ(Door->GetSuperClass(), UTestChild::StaticClass());
    EXPECT_EQ(Door->GetNativeClass(), UTestChild::StaticClass());
    EXPECT_TRUE(Door->IsChildOf<UTestThing>());
    EXPECT_TRUE(Door->ImplementsInterface(UTestUsable::StaticClass()));
    // The same UFunction pointer, not an equal copy: the content class adds values only and leaves
    // functions to its native parent.
    EXPECT_EQ(Door->FindFunctionByName("Add"), UTestThing::StaticClass()->FindFunctionByName("Add"));
    EXPECT_EQ(Soft.Get(), Door);
    EXPECT_EQ(Soft.LoadSynchronous(), Door);
    EXPECT_EQ(FindClass(DoorClassPath), Door);

    // The overrides are applied to the class's default object: the file sets Count to 11 and
    // bChildFlag to false, and both must be visible before any instance is made.
    UTestChild* Defaults = Door->GetDefaultObject<UTestChild>();
    ASSERT_NE(Defaults, nullptr);
    EXPECT_EQ(Defaults->Count, 11);
    EXPECT_FALSE(Defaults->bChildFlag);
    EXPECT_EQ(Defaults->GetName(), "Default__BP_Quarn_Door_C");

    // New objects of the class take the overrides; the rest from the constructor.
    UTestThing* Made = NewObject<UTestThing>(nullptr, Door);
    // The template argument is just the static type of the result; the class argument decides what
    // is built. Made is really a UTestChild underneath, which is why the interface cast below
    // succeeds through a UTestThing pointer.
    EXPECT_EQ(Made->GetClass(), Door);
    EXPECT_EQ(Made->Count, 11);
    EXPECT_EQ(Made->CountAtPostInit, 11); // the hook runs after the overrides
    EXPECT_EQ(Made->Label, "door");
    EXPECT_EQ(Made->Health, 100.0f);
    ASSERT_NE(Cast<ITestUsable>(static_cast<UObject*>(Made)), nullptr);
    EXPECT_EQ(Cast<ITestUsable>(static_cast<UObject*>(Made))->Use(), "used " + Made->GetName());

    // The base a caller asks for is checked; native classes come through the same call.
    EXPECT_EQ(LoadClass<UTestAsset>(DoorClassPath, &Error), nullptr);
    // The class itself is already loaded at this point, so the refusal comes from the base check
    // alone and must not depend on reading the file.
    EXPECT_EQ(Error, "cannot load " + DoorClassPath + ": the class " + DoorClassPath + " is not a TestAsset");
    EXPECT_EQ(LoadClass<UTestThing>("/Script/ObjectTests.TestGrandChild"), UTestGrandChild::StaticClass());
    EXPECT_EQ(TSoftClassPtr<UTestThing>(UTestChild::StaticClass()).Get(), UTestChild::StaticClass());
    // UTestChild derives from UTestThing and not from UTestAsset, so the soft class pointer keeps
    // to its base just as TSubclassOf does.
    EXPECT_EQ(TSoftClassPtr<UTestAsset>(UTestChild::StaticClass()).Get(), nullptr);
}

TEST_F(Content, HostilePathsAreRefused)
{
    struct FCase
    {
        const char* Path;
        const char* Message;
    };
    // Some paths break two rules, which fixes the order of the checks. "../x" also lacks the
    // leading slash but must report "..", and "C:\Windows\win.win" must report the backslashes
    // before the missing slash. Swapping checks in the parser changes these messages.
    const FCase Cases[] = {
        {"../x", "\"..\" is not allowed in content paths"},
        {"/QuarnDungeon/../../etc/passwd.passwd", "\"..\" is not allowed in content paths"},
        {"/QuarnDungeon/Themes/..", "\"..\" is not allowed"},
        {"\\QuarnDungeon\\Themes\\Mine.Mine", "backslashes are not allowed"},
        {"/QuarnDungeon\\Mine.Mine", "backslashes are not allowed"},
        {"C:/Windows/win.win", "it must start with a single \"/\""},
        {"C:\\Windows\\win.win", "backslashes are not allowed"},
        {"//server/share/x.x", "it must start with a single \"/\""},
        {"/etc/passwd", "has no object name"},
        {"relative/Path.Path", "it must start with a single \"/\""},
        {"/QuarnDungeon//Mine.Mine", "folder and file names may hold only"},
        {"/QuarnDungeon/Mi ne.Mi ne", "folder and file names may hold only"},
        {"/QuarnDungeon/Mine.Other", "the object name must repeat the file name (Mine, or Mine_C for a class)"},
        {"/QuarnDungeon/Mine.Mine.Mine", "has no object name"},
        {"/QuarnDungeon/.Mine", "folder and file names may hold only"},
        {"/.Mine", "folder and file names may hold only"},
        {"/Script/ObjectTests.TestAsset", "a /Script path names a class, not an asset"},
        {"/Script/Foo/Bar.Bar", "/Script paths name native classes"},
        {"/QuarnDungeon/Props/BP_Quarn_Door.BP_Quarn_Door_C", "the path names a class"},
        {"/QuarnDungeon/Maps/Hub.Hub:Door", "objects inside assets are not loaded by path"},
        {"", "no path given"},
        {"None", "no path given"},
    };
    for (const FCase& Case : Cases)
    {
        // The object type asked for is the same in each case, so the differences in the message
        // come from the path alone.
        const FString Error = LoadError(Case.Path);
        EXPECT_NE(Error.find(Case.Message), FString::npos) << Case.Path << "\n  gave: " << Error;
    }
    // This text also lacks the leading slash, so the length limit has to be tested before the form
    // of the path: 600 letters against a limit of 512.
    EXPECT_NE(LoadError(FString(600, 'a')).find("is longer than 512 characters"), FString::npos);

    // The parser is the check for every source of paths.
    FContentPath Parsed;
    FString Error;
    ASSERT_TRUE(ParseContentPath(DoorClassPath, Parsed, Error)) << Error;
    EXPECT_TRUE(Parsed.bIsClass);
    // The file name drops the leading slash, the object name and the _C, then adds ".json". An
    // asset and a class of the same base name thus share one file, and bIsClass tells which of
    // them is wanted.
    EXPECT_EQ(Parsed.GetRelativeFileName(), "QuarnDungeon/Props/BP_Quarn_Door.json");
    EXPECT_EQ(Parsed.GetObjectPath(), DoorClassPath);
    EXPECT_TRUE(IsNativeClassPath("/Script/QuarnDungeon.QuarnTheme"));
    // A native path needs one module and one name with a single dot between them: no dot, "..",
    // and a second dot each fail.
    EXPECT_FALSE(IsNativeClassPath("/Script/QuarnDungeon"));
    EXPECT_FALSE(IsNativeClassPath("/Script/../x.y"));
    EXPECT_FALSE(IsNativeClassPath("/Script/Quarn.Dungeon.Theme"));
}

TEST_F(Content, LinksThatLeaveTheRootAreRefused)
{
    const FScratchDir Outside;
    // The file is a well-formed asset, so if the link were followed it would load. The refusal can
    // then come only from where the file lies.
    Outside.Write("Secret.json", R"({"Class": "/Script/ObjectTests.TestAsset"})");
    std::filesystem::create_directories(Dir.Path() / "Linked");
    // "/Linked/Secret.Secret" is a well-formed path with no "..", so the parser accepts it; that
    // it points elsewhere shows only once the link is resolved on disk.
    std::filesystem::create_symlink(Outside.Path() / "Secret.json", Dir.Path() / "Linked" / "Secret.json");
    EXPECT_NE(LoadError("/Linked/Secret.Secret").find("leads outside the content root"), FString::npos);

    // A pipe or a folder where a file should be neither blocks nor loads.
    std::filesystem::create_directories(Dir.Path() / "Odd" / "Folder.json");
    EXPECT_NE(LoadError("/Odd/Folder.Folder").find("is not a regular file"), FString::npos);
    // Opening a pipe for reading normally waits until a writer appears, and none does here, so a
    // loader that opened it before checking the file type would hang this test.
    ASSERT_EQ(::mkfifo((Dir.Path() / "Odd" / "Pipe.json").c_str(), 0600), 0);
    EXPECT_NE(LoadError("/Odd/Pipe.Pipe").find("is not a regular file"), FString::npos);

    // A root that does not exist is reported by the next load, not by the call that sets it.
    SetContentRoot((Dir.Path() / "NoSuchFolder").string());
    EXPECT_NE(LoadError(MinePath).find("is not a folder"), FString::npos);
}

TEST_F(Content, BadFilesGiveAMessageAndNoAsset)
{
    struct FCase
    {
        const char* Json;
        const char* Message;
    };
    // Messages name the exact spot by a dotted path, with array positions from zero: the first
    // element of Inners in Record gives "Record.Inners[0].Tag". In the third case the message is
    // about Nope, as "Cellsize" finds CellSize without regard to case.
    const FCase Cases[] = {
        {R"({"Class": "/Script/ObjectTests.TestAsset", "Properties": {"CellSize": "big"}})",
         "cannot load /Bad/Case.Case: CellSize: expected a number, got the string \"big\""},
        {R"({"Class": "/Script/ObjectTests.TestAsset", "Properties": {"Record": {"Inners": [{"Tag": 3}]}}})",
         "Record.Inners[0].Tag: expected a name, got an integer"},
        {R"({"Class": "/Script/ObjectTests.TestAsset", "Properties": {"Cellsize": 1, "Nope": 2}})",
         "Nope: no such property in TestAsset"},
        {R"({"Class": "/Script/ObjectTests.TestAsset", "Properties": []})", "the properties must be a JSON object"},
        {R"({"Class": "/Script/Nowhere.Thing"})", "no native class /Script/Nowhere.Thing"},
        {R"({"Class": "/Script/ObjectTests.TestAbstract"})", "is abstract"},
        {R"({"Class": "/Script/ObjectTests.TestUsable"})", "is abstract"},
        {R"({"Class": "/Script/ObjectTests.TestThing"})", "the asset is a TestThing, not a TestAsset"},
        {R"({"Class": 5})", "the file names no \"Class\""},
        {R"({"Properties": {}})", "the file names no \"Class\""},
        {R"({"Class": "/Script/ObjectTests.TestAsset", "Extra": 1})", "unexpected entry \"Extra\""},
        {R"({"ParentClass": "/Script/ObjectTests.TestThing"})", "the file holds a class: load /Bad/Case.Case_C"},
        {R"([1, 2, 3])", "the file must hold a JSON object"},
        {R"({"Class": "/Script/ObjectTests.TestAsset", )", "malformed JSON"},
        {"", "malformed JSON"},
        {R"({"Class": "/Script/ObjectTests.TestAsset", "Properties": {"Next": "/Bad/Missing.Missing"}})",
         "Next: cannot load /Bad/Missing.Missing: there is no file Bad/Missing.json under the content root"},
    };
    for (const FCase& Case : Cases)
    {
        // Each case overwrites the same file and loads the same path, so nothing of a failed load
        // may be kept, or the next case would get the earlier result.
        Dir.Write("Bad/Case.json", Case.Json);
        // The load without an error argument further down logs a line in each round; it is cleared
        // so that the next round starts with an empty log.
        Log.Messages.clear();
        const FString Error = LoadError("/Bad/Case.Case");
        EXPECT_NE(Error.find(Case.Message), FString::npos) << Case.Json << "\n  gave: " << Error;
        // An object that failed halfway, for example after some properties were read, must not
        // stay findable by its path.
        EXPECT_EQ(FindLoadedObject("/Bad/Case.Case"), nullptr);
        // The caller took the message; without one the failure is logged once, not once
        // per nested load.
        EXPECT_TRUE(Log.Messages.empty()) << Case.Json;
        // The same load repeated without a place for the message. It must fail again with the same
        // text, this time as exactly one log line, also in the last case, where a nested load
        // fails first.
        EXPECT_EQ(LoadObject<UTestAsset>("/Bad/Case.Case"), nullptr);
        EXPECT_EQ(Log.Messages, std::vector<FString>{Error});
    }
    // After the file is mended the asset loads.
    Dir.Write("Bad/Case.json", R"({"Class": "/Script/ObjectTests.TestAsset"})");
    EXPECT_NE(LoadObject<UTestAsset>("/Bad/Case.Case"), nullptr);
}

TEST_F(Content, BadClassFilesGiveAMessageAndNoClass)
{
    struct FCase
    {
        const char* Json;
        const char* Message;
    };
    // The second case differs from an unknown name: Secret exists as a property but is not open to
    // this kind of file. An interface as parent is refused in the same words as a class that does
    // not exist.
    const FCase Cases[] = {
        {R"({"ParentClass": "/Script/ObjectTests.TestThing", "Properties": {"Count": "many"}})",
         "Count: expected a whole number, got a string"},
        {R"({"ParentClass": "/Script/ObjectTests.TestThing", "Properties": {"Secret": 1}})",
         "Secret: this property is not read from this kind of file"},
        {R"({"ParentClass": "/Bad/Other.Other_C"})", "is not a native class (/Script/Module.Name)"},
        {R"({"ParentClass": "/Script/Nowhere.Thing"})", "unknown parent class /Script/Nowhere.Thing"},
        {R"({"ParentClass": "/Script/ObjectTests.TestUsable"})", "unknown parent class"},
        {R"({"Class": "/Script/ObjectTests.TestAsset"})", "the file holds an asset, not a class"},
        {R"({"Parent": "/Script/ObjectTests.TestThing"})", "unexpected entry \"Parent\""},
        {R"(not json)", "malformed JSON"},
    };
    // Counted before the first bad file, so the comparison after the loop shows whether failed
    // class loads leave objects behind.
    const int32 Before = GetObjectCount();
    for (const FCase& Case : Cases)
    {
        Dir.Write("Bad/Door.json", Case.Json);
        FString Error;
        // UObject is the widest base, so the base check cannot be what refuses these files.
        EXPECT_EQ(LoadClass<UObject>("/Bad/Door.Door_C", &Error), nullptr) << Case.Json;
        EXPECT_NE(Error.find(Case.Message), FString::npos) << Case.Json << "\n  gave: " << Error;
        EXPECT_EQ(FindClass("/Bad/Door.Door_C"), nullptr);
    }
    // The count must follow a purge, or objects that are marked but not yet removed would still be
    // included.
    PurgePendingKillObjects();
    EXPECT_EQ(GetObjectCount(), Before);

    FString Error;
    // Without the _C the path names an asset. The file on disk still holds "not json" from the
    // last case, yet the expected message is about the path, so the path is judged before the file
    // is read.
    EXPECT_EQ(LoadClass<UObject>("/Bad/Door.Door", &Error), nullptr);
    EXPECT_NE(Error.find("not a class path"), FString::npos) << Error;
}

TEST_F(Content, ReferenceCyclesResolveAndDeepChainsStop)
{
    Dir.Write("Loop/A.json", R"({"Class": "/Script/ObjectTests.TestAsset", "Properties": {"Next": "/Loop/B.B"}})");
    Dir.Write("Loop/B.json", R"({"Class": "/Script/ObjectTests.TestAsset", "Properties": {"Next": "/Loop/A.A"}})");
    // While A loads it asks for B, which asks for A again. That inner request must be given the A
    // already under way; starting a new load would go round until the depth limit.
    UTestAsset* A = LoadObject<UTestAsset>("/Loop/A.A");
    ASSERT_NE(A, nullptr);
    ASSERT_NE(A->Next, nullptr);
    EXPECT_EQ(A->Next->Next, A);

    // A chain of 40 assets, each naming the next: too deep, refused without a crash.
    for (int32 I = 0; I < 40; ++I)
    {
        // For I = 0 this writes C0.json with Next "/Chain/C1.C1"; for I = 39 the name is C40,
        // which the line after the loop supplies. The chain has no missing link, so depth is the
        // one reason left to refuse it.
        Dir.Write("Chain/C" + std::to_string(I) + ".json",
                  R"({"Class": "/Script/ObjectTests.TestAsset", "Properties": {"Next": "/Chain/C)" +
                      std::to_string(I + 1) + ".C" + std::to_string(I + 1) + "\"}}");
    }
    Dir.Write("Chain/C40.json", R"({"Class": "/Script/ObjectTests.TestAsset"})");
    // Starting at C0 would nest 41 assets, beyond the limit of 32. Starting at C20 nests 21, from
    // C20 to C40, and so fits.
    EXPECT_NE(LoadError("/Chain/C0.C0").find("asset references nest deeper than 32 levels"), FString::npos);
    // From closer to the end the chain is short enough.
    EXPECT_NE(LoadObject<UTestAsset>("/Chain/C20.C20"), nullptr);
}

TEST_F(Content, ChangingTheRootUnloadsAssetsAndClearsReferences)
{
    UTestAsset* Mine = LoadObject<UTestAsset>(MinePath);
    ASSERT_NE(Mine, nullptr);
    UClass* Door = LoadClass<UTestThing>(DoorClassPath);
    UTestThing* Made = NewObject<UTestThing>(nullptr, Door);
    // Made by NewObject and not loaded from a file, so the change of root leaves it alive. It
    // stands for any long-lived object that still points at an unloaded asset.
    UTestAsset* Holding = NewObject<UTestAsset>();
    Holding->Next = Mine;

    const FScratchDir Other;
    SetContentRoot(Other.Path().string());
    // This must come before the purge: Mine is a plain local pointer, which the purge cannot clear
    // the way it clears the Next property of Holding.
    EXPECT_FALSE(IsValid(Mine));
    EXPECT_EQ(FindLoadedObject(MinePath), nullptr);
    EXPECT_EQ(FindClass(DoorClassPath), nullptr);
    PurgePendingKillObjects();
    // Next is a hard reference held in a property, so the purge can find it and set it to null
    // instead of leaving it pointing at a removed object.
    EXPECT_EQ(Holding->Next, nullptr);
    // Objects of a forgotten class keep a valid class.
    EXPECT_EQ(Made->GetClass()->GetName(), "BP_Quarn_Door_C");
    // The same path now misses, because it is looked up under the new, empty root and not among
    // the objects loaded from the old one.
    EXPECT_NE(LoadError(MinePath).find("there is no file"), FString::npos);
}

TEST_F(Content, AssetReferencesRoundTripAsPaths)
{
    UTestAsset* Mine = LoadObject<UTestAsset>(MinePath);
    ASSERT_NE(Mine, nullptr);
    // Fills the hard, weak, soft and class forms of reference in one record, since they share the
    // rule of being written as a path.
    FTestRecord Record;
    Record.Asset = Mine;
    Record.WeakAsset = Mine->Next;
    Record.SoftAsset = Mine;
    Record.ThingClass = LoadClass<UTestThing>(DoorClassPath);
    Record.AnyClass = Record.ThingClass.Get();
    Record.Inner.Thing = NewObject<UTestThing>(); // not an asset: written as null

    const json Written = WriteValueToJson(Record);
    EXPECT_EQ(Written["Asset"], MinePath);
    EXPECT_EQ(Written["WeakAsset"], "/QuarnDungeon/Themes/Crypt/DA_Quarn_Theme_Crypt.DA_Quarn_Theme_Crypt");
    EXPECT_EQ(Written["ThingClass"], DoorClassPath);
    EXPECT_TRUE(Written["Inner"]["Thing"].is_null());

    FTestRecord Back;
    FJsonReadContext Context;
    // Goes through text and back, so the references survive as plain strings and not through
    // anything kept in the json value.
    ASSERT_TRUE(ReadValueFromJson(Back, json::parse(Written.dump()), Context)) << Context.GetErrorText();
    // Reading resolves each path to the object already loaded, so the pointers themselves are
    // equal and no second copy is made.
    EXPECT_EQ(Back.Asset, Mine);
    EXPECT_EQ(Back.WeakAsset.Get(), Mine->Next);
    EXPECT_EQ(Back.SoftAsset.Get(), Mine);
    EXPECT_EQ(Back.ThingClass.Get(), Record.ThingClass.Get());
    EXPECT_EQ(Back.AnyClass, Record.AnyClass);
    EXPECT_EQ(Back.Inner.Thing, nullptr);
}
