/*
 * Damages valid asset, class and save files and feeds them to the loaders, expecting either an
 * object or an error text each time. The fixture points the content and save folders at a scratch
 * directory and writes the files that the sample documents refer to. FMutator changes a document
 * as raw text, which mostly tests parsing, or as a JSON tree, which stays well formed and reaches
 * the type checks. Its random numbers come from one fixed seed, so the order of calls to it
 * decides which inputs are made.
 */
#include "ObjectTestTypes.h"

#include "Object/Content.h"
#include "Object/PropertyJson.h"
#include "Object/SaveGame.h"

#include <gtest/gtest.h>

#include <random>

using nlohmann::json;

// Valid files, mutated at random but reproducibly, fed to every loader: each case must
// end in an object or in a message, never in a crash, a hang or a sanitizer report.
namespace
{
// Must stay valid JSON, since tree mutation parses it first. Many values sit at the edge of their
// type: I64 is -(2^53 + 1), which a double cannot hold exactly, U64 is the largest 64-bit value, D
// is negative zero, and 5e-324 is the smallest positive double. NaN and infinity are written as
// strings because JSON has no numbers for them.
const char* const AssetText = R"({
    "Class": "/Script/ObjectTests.TestAsset",
    "Properties": {
        "CellSize": 512.5,
        "DisplayName": "Fuzz",
        "Next": "/Fuzz/Other.Other",
        "ThingClass": "/Fuzz/BP_Thing.BP_Thing_C",
        "SoftNext": "/Fuzz/Other.Other",
        "Colours": ["Red", "None", 2],
        "Record": {
            "bFlag": true, "I8": -5, "U8": 200, "I16": -3000, "U16": 60000, "I32": -7, "U32": 7,
            "I64": -9007199254740993, "U64": 18446744073709551615, "F": 0.1, "D": -0.0,
            "Text": "a \"quoted\" text", "Name": "Hall", "Colour": "Blue", "Signed": "High",
            "Point": {"X": 1, "Y": -1},
            "Inner": {"Count": 2, "Tag": "T", "Scale": 1e-30, "Thing": null},
            "Numbers": [1, 2, 3], "Floats": ["NaN", "-Infinity", 3.5], "Doubles": [1e300, 5e-324],
            "Names": ["A", "None"], "Inners": [{}, {"Count": 4}], "Grid": [[1, 2], [], [255]],
            "Asset": "/Fuzz/Other.Other", "WeakAsset": null, "SoftAsset": "/Fuzz/Other.Other",
            "SoftClass": "/Script/ObjectTests.TestChild", "ThingClass": "/Script/ObjectTests.TestChild",
            "AnyClass": "/Script/ObjectTests.TestAsset"
        }
    }
})";

// Becomes a class derived from the native TestChild; the properties replace defaults inherited
// from it.
const char* const ClassText = R"({
    "ParentClass": "/Script/ObjectTests.TestChild",
    "Properties": {"Count": 9, "Label": "fuzzed", "bChildFlag": false, "Inner": {"Count": 3},
                   "Friend": null, "Health": 12.5}
})";

const char* const SaveText = R"({
    "SaveGameClass": "/Script/ObjectTests.TestSaveGame",
    "Properties": {"Seed": 42, "Version": 1, "Theme": "/Fuzz/Other.Other", "VisitedRooms": [0, 4, 9],
                   "Record": {"F": 2.5, "Names": ["X"], "Inners": [{"Tag": "Y"}], "Colour": "Green"}}
})";

// Tokens that are more likely than random bytes to reach the loaders' deeper checks.
const char* const Tokens[] = {
    "null", "true", "false", "0", "-1", "1e999", "1.5", "18446744073709551616", "-9223372036854775809",
    "\"\"", "\"None\"", "\"NaN\"", "\"../../etc/passwd\"", "\"/Fuzz/Other.Other\"", "\"/Fuzz/Missing.Missing\"",
    "\"/Script/ObjectTests.TestThing\"", "\"/Fuzz/BP_Thing.BP_Thing_C\"", "\"C:\\\\x.x\"", "[]", "{}",
    "[[[[[[[[", "]]]]", "{\"", "\":", ",", "\\u0000", "\\uD800", "\xFF", "\xC3\xA9",
};

// Holds the random state shared by both kinds of mutation. An added or removed draw shifts the
// inputs that follow it, so a failing case number is only meaningful for the same sequence of
// draws.
class FMutator
{
public:
    explicit FMutator(uint32 Seed) : Random(Seed) {}

    FString MutateText(FString Text)
    {
        // One to three edits per text.
        const int32 Steps = 1 + static_cast<int32>(Next(3));
        // A cut or truncation may leave nothing, and the edits below need at least one byte to
        // index.
        for (int32 I = 0; I < Steps && !Text.empty(); ++I)
        {
            // From 0 to size - 1, so At is a real byte and not the end position.
            const std::size_t At = Next(static_cast<uint32>(Text.size()));
            switch (Next(6))
            {
            case 0: // overwrite a byte
                Text[At] = static_cast<char>(Next(256));
                break;
            case 1: // cut a stretch
                // The length may run past the end; erase stops at the last byte.
                Text.erase(At, 1 + Next(16));
                break;
            case 2: // insert a token
                Text.insert(At, Tokens[Next(std::size(Tokens))]);
                break;
            case 3: // truncate
                // Keeps the first At bytes; At = 0 empties the text, which ends the loop.
                Text.resize(At);
                break;
            case 4: // repeat a stretch elsewhere
            {
                // The stretch is copied out before the insert shifts the text it came from. Like
                // erase, substr stops at the end.
                const FString Stretch = Text.substr(At, 1 + Next(24));
                Text.insert(Next(static_cast<uint32>(Text.size())), Stretch);
                break;
            }
            default: // swap two bytes
                // Both positions may be the same, in which case this edit changes nothing.
                std::swap(Text[At], Text[Next(static_cast<uint32>(Text.size()))]);
                break;
            }
        }
        return Text;
    }

    // Replaces one value somewhere in the document by a value of another kind.
    void MutateTree(json& Document)
    {
        json* Node = &Document;
        // Goes down at most six levels and stops early at a plain value or an empty container,
        // where there is no child to choose.
        for (int32 Depth = 0; Depth < 6 && (Node->is_object() || Node->is_array()) && !Node->empty(); ++Depth)
        {
            const std::size_t Index = Next(static_cast<uint32>(Node->size()));
            // Arrays are indexed directly; objects have no positions, so the iterator is advanced
            // Index members instead.
            json* Child = Node->is_array() ? &(*Node)[Index] : &std::next(Node->begin(), Index).value();
            // One time in three the walk stops here and the whole container is replaced. At depth
            // 0 that is the entire document, so the loaders also see files whose root is not an
            // object.
            if (Next(3) == 0)
            {
                break;
            }
            Node = Child;
        }
        *Node = RandomValue();
    }

private:
    // Gives 0 to Bound - 1. A bound of 0 gives 0 instead of dividing by zero.
    uint32 Next(uint32 Bound) { return Bound == 0 ? 0 : static_cast<uint32>(Random() % Bound); }

    json RandomValue()
    {
        switch (Next(9))
        {
        case 0:
            return nullptr;
        case 1:
            return Next(2) == 0;
        case 2:
            // Shifts the 32-bit draw to -2147483648 to 2147483647, so about half the values are
            // negative and many overflow the small integer properties.
            return static_cast<int64>(Random()) - (int64(1) << 31);
        case 3:
            // The largest uint64 or one of the two values below it, too large for any signed type.
            return std::numeric_limits<uint64>::max() - Next(3);
        case 4:
            // A fractional number between -1e9 and about 4.3e8.
            return static_cast<double>(Random()) / 3.0 - 1e9;
        case 5:
            // Here the token becomes the content of a JSON string, so its quotes and brackets are
            // escaped when dumped and do not act as syntax, unlike in MutateText.
            return Tokens[Next(std::size(Tokens))];
        case 6:
            return json::array({1, "x", nullptr});
        case 7:
            return json::object({{"Count", 1}, {"Bogus", true}});
        default:
            return "/Fuzz/Other.Other";
        }
    }

    std::mt19937 Random;
};

class Fuzz : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetSavedDir((Dir.Path() / "Saved").string());
        ResetContent();
    }
    void TearDown() override
    {
        // The folders are global settings, so they are put back before the scratch directory goes
        // away with the fixture.
        SetSavedDir("Saved");
        SetContentRoot("Content");
        PurgePendingKillObjects();
    }

    // A fresh content state with the files the valid documents refer to.
    void ResetContent()
    {
        // Run before each fuzz case as well, because the cases reuse the same file names and
        // paths.
        SetContentRoot((Dir.Path() / "Content").string());
        Dir.Write("Content/Fuzz/Other.json", R"({"Class": "/Script/ObjectTests.TestAsset"})");
        Dir.Write("Content/Fuzz/BP_Thing.json", R"({"ParentClass": "/Script/ObjectTests.TestThing"})");
    }

    // Mutates a document as text or as a tree, about half and half.
    FString Mutate(FMutator& Mutator, const char* Text, int32 Case)
    {
        // Even cases edit bytes, odd cases edit the tree.
        if (Case % 2 == 0)
        {
            return Mutator.MutateText(Text);
        }
        json Document = json::parse(Text);
        Mutator.MutateTree(Document);
        // The byte 0xFF from Tokens can be inside a string and is not valid UTF-8. With the
        // replace handler dump writes a substitute character; the default handler would throw.
        return Document.dump(-1, ' ', false, json::error_handler_t::replace);
    }

    FScratchDir Dir;
    FLogCapture Log;
};
} // namespace

TEST_F(Fuzz, ValidDocumentsLoad)
{
    Dir.Write("Content/Fuzz/A.json", AssetText);
    Dir.Write("Content/Fuzz/C.json", ClassText);
    Dir.Write("Saved/SaveGames/S.json", SaveText);
    // The unmutated documents have to load, otherwise the refusals counted in the fuzz test would
    // say nothing about the mutations.
    FString Error;
    EXPECT_NE(LoadObject<UTestAsset>("/Fuzz/A.A", &Error), nullptr) << Error;
    EXPECT_NE(LoadClass<UTestThing>("/Fuzz/C.C_C", &Error), nullptr) << Error;
    EXPECT_NE(LoadGameFromSlot("S", 0, &Error), nullptr) << Error;
}

TEST_F(Fuzz, MutatedFilesNeverBreakTheLoaders)
{
    FMutator Mutator(0x51a7e5u);
    int32 Loaded = 0;
    int32 Refused = 0;
    // Tallies one load and ties its outcome to the error text, so Error has to be empty before
    // each load that is counted.
    const auto Count = [&](bool bLoaded, const FString& Error)
    {
        bLoaded ? ++Loaded : ++Refused;
        // A refusal always says why; a success says nothing.
        EXPECT_EQ(bLoaded, Error.empty()) << Error;
    };

    for (int32 Case = 0; Case < 1200; ++Case)
    {
        ResetContent();
        FString Error;

        Dir.Write("Content/Fuzz/A.json", Mutate(Mutator, AssetText, Case));
        UTestAsset* Asset = LoadObject<UTestAsset>("/Fuzz/A.A", &Error);
        Count(Asset != nullptr, Error);
        EXPECT_TRUE(!Asset || IsValid(Asset));

        Error.clear();
        Dir.Write("Content/Fuzz/C.json", Mutate(Mutator, ClassText, Case));
        UClass* Class = LoadClass<UTestThing>("/Fuzz/C.C_C", &Error);
        Count(Class != nullptr, Error);
        if (Class)
        {
            // A class that was accepted must also be usable: making an object applies the mutated
            // defaults.
            EXPECT_TRUE(IsValid(NewObject<UTestThing>(nullptr, Class)));
        }

        Error.clear();
        Dir.Write("Saved/SaveGames/S.json", Mutate(Mutator, SaveText, Case));
        USaveGame* Save = LoadGameFromSlot("S", 0, &Error);
        Count(Save != nullptr, Error);
        if (Save)
        {
            // Marked so that the periodic purge below can free it.
            Save->MarkPendingKill();
        }

        // In memory, straight into a record.
        json Document;
        // The checks run from the outside in, because a mutation may have replaced any level by
        // another kind of value, and indexing a non-object by key throws. This step is not counted
        // as loaded or refused.
        if (ParseJsonText(Mutate(Mutator, AssetText, Case), Document, Error) && Document.is_object() &&
            Document.contains("Properties") && Document["Properties"].is_object() &&
            Document["Properties"].contains("Record"))
        {
            FTestRecord Record;
            FJsonReadContext Context;
            if (ReadValueFromJson(Record, Document["Properties"]["Record"], Context))
            {
                // Whatever was accepted writes and reads back to the same record.
                FTestRecord Back;
                FJsonReadContext Again;
                // Goes through text rather than handing the JSON tree over directly, so that
                // number formatting and string escaping are part of the round trip.
                EXPECT_TRUE(ReadValueFromJson(Back, json::parse(WriteValueToJson(Record).dump()), Again))
                    << Again.GetErrorText();
                EXPECT_TRUE(TypeOf<FTestRecord>().Identical(&Record, &Back));
            }
        }
        // Frees the marked objects at cases 0, 50, 100 and so on, so they do not pile up over the
        // whole run.
        if (Case % 50 == 0)
        {
            PurgePendingKillObjects();
        }
    }
    // Both outcomes occur, so the mutations reach past the parser.
    EXPECT_GT(Loaded, 50);
    // Out of 3600 counted loads, three for each of the 1200 cases.
    EXPECT_GT(Refused, 1000);
}
