/*
 * Checks saving and loading of game slots against real files in a scratch folder: the round trip
 * of property values, the rule for slot names, the errors for unusable files, and what is left
 * after a failed write. The fixture points the saved and content folders into the scratch folder
 * before each test and moves them away again afterwards. The tests save through the slot
 * functions, then judge the result both by loading it and by looking at the file itself. A failed
 * load gives its reason in the optional error string or, when none is passed, in the log that the
 * fixture captures.
 */
#include "ObjectTestTypes.h"

#include "Object/Content.h"
#include "Object/SaveGame.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
class SaveGames : public ::testing::Test
{
protected:
    // Both folders must be redirected before a test saves or loads. The asset file gives the soft
    // reference /Themes/DA_Mine something to resolve to: the path maps to Themes/DA_Mine.json
    // under the content root.
    void SetUp() override
    {
        SetSavedDir((Dir.Path() / "Saved").string());
        SetContentRoot((Dir.Path() / "Content").string());
        Dir.Write("Content/Themes/DA_Mine.json", R"({"Class": "/Script/ObjectTests.TestAsset"})");
    }
    // The folder settings outlive the fixture, so they must not keep pointing at its scratch
    // folder. The purge keeps one test's dropped objects out of the next one's object count.
    void TearDown() override
    {
        SetSavedDir("Saved");
        SetContentRoot("Content");
        PurgePendingKillObjects();
    }

    // Repeats the slot layout by hand, so slot Bad is Saved/SaveGames/Bad.json in the scratch
    // folder. It only builds the path; the file need not exist.
    std::filesystem::path SlotFile(const FString& Slot) const
    {
        return Dir.Path() / "Saved" / "SaveGames" / (Slot + ".json");
    }

    // Reads in binary so the text comes back byte for byte. A file that cannot be opened gives an
    // empty string, the same as an empty file.
    FString ReadSlot(const FString& Slot) const
    {
        std::ifstream In(SlotFile(Slot), std::ios::binary);
        std::stringstream Text;
        Text << In.rdbuf();
        return Text.str();
    }

    FScratchDir Dir;
    FLogCapture Log;
};
} // namespace

TEST_F(SaveGames, SlotsRoundTripTheSaveGameProperties)
{
    UTestSaveGame* Save = Cast<UTestSaveGame>(CreateSaveGameObject(UTestSaveGame::StaticClass()));
    ASSERT_NE(Save, nullptr);
    Save->Seed = -1337;
    // 0.1 has no exact binary form, so the file must hold enough digits to give back the same
    // float.
    Save->Record.F = 0.1f;
    Save->Record.D = -0.0;
    Save->Record.Names = {FName("Hall")};
    Save->Record.Inners.resize(1);
    Save->Theme = TSoftObjectPtr<UTestAsset>(FSoftObjectPath("/Themes/DA_Mine.DA_Mine"));
    Save->VisitedRooms = {0, 3, 7};
    // Differs from the constructor's 5, so a value that slipped through the save would show after
    // loading.
    Save->NotSaved = 99;

    FString Error;
    ASSERT_TRUE(SaveGameToSlot(Save, "Quarn_Check-1", 0, &Error)) << Error;
    EXPECT_TRUE(std::filesystem::is_regular_file(SlotFile("Quarn_Check-1")));
    // Only the slot file is left in the folder: the temp file was renamed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(SlotFile("x").parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    // Searches the raw text, because the loaded object alone cannot tell whether the property was
    // written.
    EXPECT_EQ(ReadSlot("Quarn_Check-1").find("NotSaved"), FString::npos);

    USaveGame* Loaded = LoadGameFromSlot("Quarn_Check-1", 0, &Error);
    ASSERT_NE(Loaded, nullptr) << Error;
    UTestSaveGame* Back = Cast<UTestSaveGame>(Loaded);
    ASSERT_NE(Back, nullptr);
    EXPECT_EQ(Back->Seed, -1337);
    EXPECT_EQ(Back->Version, 1);
    EXPECT_TRUE(TypeOf<FTestRecord>().Identical(&Back->Record, &Save->Record));
    // Negative zero compares equal to zero, so only the bits show that the sign survived.
    EXPECT_EQ(std::bit_cast<uint64>(Back->Record.D), std::bit_cast<uint64>(-0.0));
    EXPECT_EQ(Back->VisitedRooms, (std::vector<int32>{0, 3, 7}));
    EXPECT_EQ(Back->NotSaved, 5); // not saved: the constructor's value
    // The saved soft reference resolves through the content loader.
    ASSERT_NE(Back->Theme.LoadSynchronous(), nullptr);
    EXPECT_EQ(Back->Theme.Get()->GetName(), "DA_Mine");

    // Saving again replaces the slot.
    Save->Seed = 5;
    ASSERT_TRUE(SaveGameToSlot(Save, "Quarn_Check-1", 0));
    EXPECT_EQ(Cast<UTestSaveGame>(LoadGameFromSlot("Quarn_Check-1", 0))->Seed, 5);
    EXPECT_TRUE(Log.Messages.empty());
}

TEST_F(SaveGames, SlotNamesAreChecked)
{
    struct FCase
    {
        FString Slot;
        bool bValid;
    };
    // Lengths 64 and 65 sit on either side of the limit. The explicit length 8 keeps the zero byte
    // inside the last name; without it the string would end after "nul".
    const FCase Cases[] = {
        {"QuarnCheck", true},
        {"a", true},
        {FString(64, 'z'), true},
        {"Under_score-dash09", true},
        {"", false},
        {FString(65, 'z'), false},
        {"../escape", false},
        {"sub/slot", false},
        {"back\\slash", false},
        {"dot.json", false},
        {"space slot", false},
        {"/absolute", false},
        {"caf\xC3\xA9", false},
        {FString("nul\0byte", 8), false},
    };
    UTestSaveGame* Save = NewObject<UTestSaveGame>();
    for (const FCase& Case : Cases)
    {
        EXPECT_EQ(IsValidSaveSlotName(Case.Slot), Case.bValid) << Case.Slot;
        FString Error;
        // Saving must give the same verdict as the check alone, so each valid name really writes a
        // file here.
        EXPECT_EQ(SaveGameToSlot(Save, Case.Slot, 0, &Error), Case.bValid) << Case.Slot;
        if (!Case.bValid)
        {
            EXPECT_NE(Error.find("is not a slot name"), FString::npos) << Error;
            EXPECT_EQ(LoadGameFromSlot(Case.Slot, 0, &Error), nullptr);
            EXPECT_NE(Error.find("is not a slot name"), FString::npos) << Error;
        }
    }
    // Nothing was written outside the saved folder.
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "Saved" / "escape.json"));
    // From SaveGames, "../escape" would land in Saved; this looks one level higher still.
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "escape.json"));
}

TEST_F(SaveGames, EmptyCorruptAndForeignSlotsLoadAsNull)
{
    FString Error;
    EXPECT_EQ(LoadGameFromSlot("Empty", 0, &Error), nullptr);
    EXPECT_EQ(Error, "there is no save in slot Empty");
    EXPECT_EQ(LoadGameFromSlot("Empty", 0), nullptr);
    EXPECT_TRUE(Log.Messages.empty()); // an empty slot is no error

    struct FCase
    {
        const char* Text;
        const char* Message;
    };
    // The rows fail at successive stages: text that does not parse, a wrong top-level layout, a
    // class that cannot be used, then a property that is refused.
    const FCase Cases[] = {
        {"", "malformed JSON"},
        {R"({"SaveGameClass": "/Script/ObjectTests.TestSaveGame", "Properties": {"Seed": )", "malformed JSON"},
        {R"([1])", "the file is not a save game"},
        {R"({"Properties": {}})", "the file is not a save game"},
        {R"({"SaveGameClass": "/Script/ObjectTests.TestSaveGame", "Other": 1})", "the file is not a save game"},
        {R"({"SaveGameClass": "/Script/ObjectTests.TestThing"})", "is not a SaveGame"},
        {R"({"SaveGameClass": "/Script/Nowhere.Save"})", "no native class /Script/Nowhere.Save"},
        {R"({"SaveGameClass": "/Script/ObjectTests.TestSaveGame", "Properties": {"Seed": "1"}})",
         "Seed: expected a whole number, got a string"},
        {R"({"SaveGameClass": "/Script/ObjectTests.TestSaveGame", "Properties": {"NotSaved": 1}})",
         "NotSaved: this property is not read from this kind of file"},
        {R"({"SaveGameClass": "/Script/ObjectTests.TestSaveGame", "Properties": {"Theme": "../../etc/passwd"}})",
         "\"..\" is not allowed"},
    };
    const int32 Before = GetObjectCount();
    for (const FCase& Case : Cases)
    {
        Dir.Write("Saved/SaveGames/Bad.json", Case.Text);
        Log.Messages.clear();
        EXPECT_EQ(LoadGameFromSlot("Bad", 0, &Error), nullptr) << Case.Text;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(Error.rfind("cannot load slot Bad: ", 0), 0u) << Error;
        EXPECT_NE(Error.find(Case.Message), FString::npos) << Case.Text << "\n  gave: " << Error;
        EXPECT_TRUE(Log.Messages.empty());
        // The same load without an error string must log that very message, exactly once.
        EXPECT_EQ(LoadGameFromSlot("Bad", 0), nullptr);
        EXPECT_EQ(Log.Messages, std::vector<FString>{Error});
    }
    // A load may fail after its object was made. Once purged, the count must be back where it was,
    // or failed loads would pile up objects.
    PurgePendingKillObjects();
    EXPECT_EQ(GetObjectCount(), Before);

    EXPECT_EQ(CreateSaveGameObject(UTestThing::StaticClass()), nullptr);
    EXPECT_EQ(CreateSaveGameObject(nullptr), nullptr);
    EXPECT_FALSE(SaveGameToSlot(nullptr, "Slot", 0, &Error));
}

TEST_F(SaveGames, ASavedFolderThatCannotBeMadeFailsCleanly)
{
    UTestSaveGame* Save = NewObject<UTestSaveGame>();
    // A plain file stands where the saved folder should be, so no folder can be made below it,
    // whatever rights the test runs with.
    Dir.Write("File", "not a folder");
    SetSavedDir((Dir.Path() / "File").string());
    FString Error;
    EXPECT_FALSE(SaveGameToSlot(Save, "Keep", 0, &Error));
    EXPECT_NE(Error.find("cannot save to slot Keep: cannot make the folder"), FString::npos) << Error;
    EXPECT_EQ(LoadGameFromSlot("Keep", 0, &Error), nullptr);
}

TEST_F(SaveGames, AFailedWriteLeavesTheOldSave)
{
    UTestSaveGame* Save = NewObject<UTestSaveGame>();
    Save->Seed = 1;
    ASSERT_TRUE(SaveGameToSlot(Save, "Keep", 0));
    const FString Before = ReadSlot("Keep");

    // The folder can no longer be written to: the new save fails, the old one stays.
    const std::filesystem::path Folder = SlotFile("Keep").parent_path();
    // Without the write right, files in the folder can still be read but none can be created or
    // renamed.
    std::filesystem::permissions(Folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Save->Seed = 2;
    FString Error;
    const bool bWritten = SaveGameToSlot(Save, "Keep", 0, &Error);
    // Restored before any check that could leave the test early, so that the scratch folder can
    // still be cleaned up.
    std::filesystem::permissions(Folder, std::filesystem::perms::owner_all);
    if (bWritten)
    {
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
    EXPECT_NE(Error.find("cannot write"), FString::npos) << Error;
    EXPECT_EQ(ReadSlot("Keep"), Before);
    EXPECT_EQ(Cast<UTestSaveGame>(LoadGameFromSlot("Keep", 0))->Seed, 1);
    // One entry means the failed save left no temp file beside the old slot.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder), std::filesystem::directory_iterator()), 1);
}
