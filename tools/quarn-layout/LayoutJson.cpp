/*
 * Turns a layout into indented JSON and reads generator settings back from JSON. Writing builds
 * one ordered object from small helpers for points, enums, rooms and doors, so the fields appear
 * in the order they are assigned. Reading goes through a field reader that notes each name it is
 * asked for, writes a value only when it has the right type and range, and finally refuses any
 * name nobody asked for. The readers for nested objects share one error text, whose first message
 * is kept, and the caller's settings change only after everything has passed.
 */
#include "LayoutJson.h"

#include "Core/Format.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string>

using FJson = nlohmann::ordered_json;

namespace
{
// A float written as the shortest decimal that reads back as the same float.
FJson FloatJson(float Value)
{
    // JSON has no form for NaN or infinity, so these become null.
    if (!std::isfinite(Value))
    {
        return nullptr;
    }
    char Buffer[32];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
    // to_chars writes no terminating zero, hence the string built from its end pointer. Reading
    // the short text as a double makes 0.1f come out as 0.1; widening the float directly would
    // give 0.10000000149011612.
    return std::strtod(std::string(Buffer, Result.ptr).c_str(), nullptr);
}

FJson PointJson(const FIntPoint& P)
{
    return FJson{{"X", P.X}, {"Y", P.Y}};
}

template <class TEnum>
FJson EnumJson(TEnum Value)
{
    // A value without a name gives a null pointer here and is written as its number, so a damaged
    // layout can still be inspected.
    const char* Name = EnumName(Value);
    return Name ? FJson(Name) : FJson(static_cast<int>(Value));
}

FJson RoomJson(const FQuarnRoom& Room)
{
    // Starting from an explicit array makes an empty list print as [] and not as null.
    FJson Cells = FJson::array();
    for (const FIntPoint& Cell : Room.Cells)
    {
        Cells.push_back(PointJson(Cell));
    }
    FJson Sockets = FJson::array();
    for (bool bConnected : Room.SocketConnected)
    {
        Sockets.push_back(bConnected);
    }
    FJson J;
    J["Id"] = Room.Id;
    J["Floor"] = Room.Floor;
    J["FloorSpan"] = Room.FloorSpan;
    J["Min"] = PointJson(Room.Min);
    J["Max"] = PointJson(Room.Max);
    J["Cells"] = std::move(Cells);
    J["Role"] = EnumJson(Room.Role);
    J["RoomType"] = Room.RoomType.ToString();
    J["Depth"] = Room.Depth;
    J["bCriticalPath"] = Room.bCriticalPath;
    J["bDeadEnd"] = Room.bDeadEnd;
    J["KeyId"] = Room.KeyId;
    J["Doors"] = Room.Doors;
    J["TemplateIndex"] = Room.TemplateIndex;
    J["TemplateRotation"] = Room.TemplateRotation;
    J["TemplateOrigin"] = PointJson(Room.TemplateOrigin);
    J["SocketConnected"] = std::move(Sockets);
    return J;
}

FJson DoorJson(const FQuarnDoorway& Door)
{
    FJson J;
    J["Id"] = Door.Id;
    J["Floor"] = Door.Floor;
    J["Cell"] = PointJson(Door.Cell);
    J["Side"] = EnumJson(Door.Side);
    J["RoomA"] = Door.RoomA;
    J["RoomB"] = Door.RoomB;
    J["LockId"] = Door.LockId;
    J["bCriticalPath"] = Door.bCriticalPath;
    J["DoorType"] = Door.DoorType.ToString();
    return J;
}
} // namespace

FString LayoutToJson(const FQuarnLayout& Layout)
{
    FJson Rooms = FJson::array();
    for (const FQuarnRoom& Room : Layout.Rooms)
    {
        Rooms.push_back(RoomJson(Room));
    }
    FJson Doors = FJson::array();
    for (const FQuarnDoorway& Door : Layout.Doors)
    {
        Doors.push_back(DoorJson(Door));
    }
    FJson Stairs = FJson::array();
    for (const FQuarnStairs& S : Layout.Stairs)
    {
        Stairs.push_back(FJson{{"Floor", S.Floor}, {"Cell", PointJson(S.Cell)}, {"Direction", EnumJson(S.Direction)}});
    }
    FJson J;
    // The object keeps insertion order, so moving an assignment moves the field in the output; the
    // tests check part of this order.
    J["bSuccess"] = Layout.bSuccess;
    J["Seed"] = Layout.Seed;
    J["Version"] = Layout.Version;
    J["Attempt"] = Layout.Attempt;
    J["LayoutHash"] = Layout.LayoutHash;
    J["GridSize"] = PointJson(Layout.GridSize);
    J["Floors"] = Layout.Floors;
    J["Rooms"] = std::move(Rooms);
    J["Doors"] = std::move(Doors);
    J["Stairs"] = std::move(Stairs);
    J["CriticalPath"] = Layout.CriticalPath;
    J["StartRoom"] = Layout.StartRoom;
    J["BossRoom"] = Layout.BossRoom;
    J["LockCount"] = Layout.LockCount;
    J["Messages"] = Layout.Messages;
    J["GenerationMs"] = FloatJson(Layout.GenerationMs);
    J["CellTypes"] = Layout.CellTypes;
    J["CellOwners"] = Layout.CellOwners;
    // An indent of 1 puts each field on its own line with a space after the colon, which the
    // process test relies on to blank the timing.
    return J.dump(1);
}

namespace
{
// Reads one JSON object's fields onto a record; each field is declared with a
// reader, unknown fields and type errors are reported with their path.
class FFieldReader
{
public:
    // Object and Error are held by reference and must outlive the reader. Path is put directly
    // before field names in messages, so a nested one has to bring its own dot, as in "AreaSize.".
    FFieldReader(const FJson& Object, FString Path, FString& Error) : Object(Object), Path(std::move(Path)), Error(Error) {}

    // Like the other value readers, leaves Out alone when the field is absent and then succeeds
    // unless an error is already recorded. That is what lets defaults survive a partial file.
    bool Int(const char* Name, int32& Out)
    {
        const FJson* V = Find(Name);
        if (!V)
        {
            return Error.empty();
        }
        // The parser stores 2.5, and also 2.0, as floating point, so both are refused here.
        if (!V->is_number_integer())
        {
            return Fail(Name, "expected a whole number");
        }
        // The parser keeps non-negative integers as unsigned, and each kind is compared in its own
        // type. Read as a signed 64-bit value, 18446744073709551615 would turn into -1 and pass
        // the range check.
        const bool bInRange = V->is_number_unsigned() ? V->get<uint64>() <= static_cast<uint64>(INT32_MAX)
                                                      : V->get<int64>() >= INT32_MIN && V->get<int64>() <= INT32_MAX;
        if (!bInRange)
        {
            return Fail(Name, "number out of range for a 32-bit integer");
        }
        Out = static_cast<int32>(V->get<int64>());
        return true;
    }

    bool Float(const char* Name, float& Out)
    {
        const FJson* V = Find(Name);
        if (!V)
        {
            return Error.empty();
        }
        if (!V->is_number())
        {
            return Fail(Name, "expected a number");
        }
        const double D = V->get<double>();
        // Checked before narrowing, since a double beyond the float range has no defined
        // conversion: 1e300 stops here.
        if (!std::isfinite(D) || std::fabs(D) > std::numeric_limits<float>::max())
        {
            return Fail(Name, "number out of range for a float");
        }
        Out = static_cast<float>(D);
        return true;
    }

    bool Bool(const char* Name, bool& Out)
    {
        const FJson* V = Find(Name);
        if (!V)
        {
            return Error.empty();
        }
        if (!V->is_boolean())
        {
            return Fail(Name, "expected true or false");
        }
        Out = V->get<bool>();
        return true;
    }

    bool Name(const char* Field, FName& Out)
    {
        const FJson* V = Find(Field);
        if (!V)
        {
            return Error.empty();
        }
        if (!V->is_string())
        {
            return Fail(Field, "expected a text");
        }
        Out = FName(V->get<std::string>());
        return true;
    }

    template <class TEnum>
    bool Enum(const char* Field, TEnum& Out)
    {
        const FJson* V = Find(Field);
        if (!V)
        {
            return Error.empty();
        }
        // The type test comes first because get would throw on a value that is not a string.
        // Numbers are refused even though the layout writer uses them for unnamed values.
        if (!V->is_string() || !ParseEnumName(V->get<std::string>().c_str(), Out))
        {
            return Fail(Field, "expected one of the value names");
        }
        return true;
    }

    bool Point(const char* Field, FIntPoint& Out)
    {
        const FJson* V = Find(Field);
        if (!V)
        {
            return Error.empty();
        }
        if (!V->is_object())
        {
            return Fail(Field, "expected an object {\"X\": n, \"Y\": n}");
        }
        // The inner reader shares Error and extends the path, so a stray Z inside AreaSize is
        // reported as AreaSize.Z. A missing X or Y keeps the value already in Out. X may be stored
        // before Y fails, which does no harm while callers read into a copy.
        FFieldReader Inner(*V, Path + Field + ".", Error);
        return Inner.Int("X", Out.X) && Inner.Int("Y", Out.Y) && Inner.NoOthers();
    }

    // Returns null both for a missing field and for one of the wrong type. Only the second sets
    // Error, so the caller must still look at it, which NoOthers does.
    const FJson* Array(const char* Field)
    {
        const FJson* V = Find(Field);
        if (V && !V->is_array())
        {
            Fail(Field, "expected an array");
            return nullptr;
        }
        return V;
    }

    // The pointer field the tool cannot fill: only null is accepted.
    bool NullOnly(const char* Field, const char* Why)
    {
        const FJson* V = Find(Field);
        return !V || V->is_null() || Fail(Field, Why);
    }

    // Every field of the object must have been read.
    bool NoOthers()
    {
        // Catches an error left by Array, whose null result alone does not tell the caller of a
        // failure.
        if (!Error.empty())
        {
            return false;
        }
        // Call this last: a name counts as known only once a reader has looked for it. The object
        // keeps the order of the text, so the first stray field there is the one named.
        for (auto It = Object.begin(); It != Object.end(); ++It)
        {
            if (Known.count(It.key()) == 0)
            {
                Error = Printf("unknown field \"%s%s\"", Path.c_str(), It.key().c_str());
                return false;
            }
        }
        return true;
    }

    // Keeps the first message and always returns false, so a reader can return the call directly.
    bool Fail(const char* Field, const char* Problem)
    {
        if (Error.empty())
        {
            Error = Printf("%s%s: %s", Path.c_str(), Field, Problem);
        }
        return false;
    }

    const FString& GetPath() const { return Path; }

private:
    const FJson* Find(const char* Field)
    {
        // Noted before the lookup and whatever its result, so a field of the wrong type is never
        // reported as unknown as well.
        Known.insert(Field);
        const auto It = Object.find(Field);
        // The pointer leads into Object and is valid only while that value lives unchanged.
        return It != Object.end() ? &*It : nullptr;
    }

    const FJson& Object;
    FString Path;
    FString& Error;
    std::set<std::string> Known;
};

bool ReadRule(const FJson& J, const FString& Path, FQuarnRoomRule& Rule, FString& Error)
{
    if (!J.is_object())
    {
        // No reader exists yet, so the message is built by hand. Path has no dot at this point,
        // which gives "RoomRules[0]: expected an object".
        Error = Path + ": expected an object";
        return false;
    }
    FFieldReader R(J, Path + ".", Error);
    // Stops at the first failure, leaving earlier fields of Rule already filled. A new rule field
    // needs an entry here, or NoOthers will refuse files that use it.
    return R.Name("RoomType", Rule.RoomType) && R.Float("Weight", Rule.Weight) && R.Int("MinCount", Rule.MinCount) &&
           R.Int("MaxCount", Rule.MaxCount) && R.Int("MaxPerFloor", Rule.MaxPerFloor) &&
           R.Int("MinFloor", Rule.MinFloor) && R.Int("MaxFloor", Rule.MaxFloor) && R.Int("MinCells", Rule.MinCells) &&
           R.Int("MaxCells", Rule.MaxCells) && R.Bool("bAllowOnCriticalPath", Rule.bAllowOnCriticalPath) &&
           R.Bool("bOnlyDeadEnds", Rule.bOnlyDeadEnds) && R.NoOthers();
}
} // namespace

bool ParseSettingsJson(std::string_view Text, FQuarnSettings& Settings, FString& Error)
{
    // Must come first: the readers take any text in Error as a failure, so an old message would
    // make the first missing field fail.
    Error.clear();
    // With exceptions off, a syntax error, including empty text, gives a discarded value that is
    // tested next.
    FJson J = FJson::parse(Text, nullptr, /*allow_exceptions=*/false);
    if (J.is_discarded())
    {
        Error = "malformed JSON";
        return false;
    }
    if (!J.is_object())
    {
        Error = "expected a JSON object of settings";
        return false;
    }
    // All reading goes into this copy, so a failure halfway leaves the caller's settings as they
    // were.
    FQuarnSettings S = Settings;
    FFieldReader R(J, "", Error);
    // The chain stops at the first failure, so the error reported follows this order and not that
    // of the file: with both an unknown field and a Floors of the wrong type, Floors is named.
    // Each setting has to be listed here to be accepted.
    bool bOk = R.Enum("Mode", S.Mode) && R.Enum("Style", S.Style) && R.Int("Floors", S.Floors) &&
               R.Int("MinRoomsPerFloor", S.MinRoomsPerFloor) && R.Int("MaxRoomsPerFloor", S.MaxRoomsPerFloor) &&
               R.Point("MinRoomSize", S.MinRoomSize) && R.Point("MaxRoomSize", S.MaxRoomSize) &&
               R.Point("AreaSize", S.AreaSize) && R.Int("RoomSpacing", S.RoomSpacing) &&
               R.Float("LoopChance", S.LoopChance) && R.Int("StairsPerFloor", S.StairsPerFloor) &&
               R.Float("TunnelWidening", S.TunnelWidening) &&
               R.NullOnly("RoomSet", "room sets cannot be loaded by this tool (use null)") &&
               R.Int("MinTemplateRooms", S.MinTemplateRooms) && R.Int("MaxTemplateRooms", S.MaxTemplateRooms) &&
               R.Float("CriticalPathShare", S.CriticalPathShare) && R.Int("MaxBranchLength", S.MaxBranchLength) &&
               R.Int("KeyLocks", S.KeyLocks) && R.Int("TreasureRooms", S.TreasureRooms) &&
               R.Int("MinBossRoomCells", S.MinBossRoomCells) && R.Int("MinCriticalPathRooms", S.MinCriticalPathRooms) &&
               R.Float("NormalRoomWeight", S.NormalRoomWeight) && R.Int("MaxAttempts", S.MaxAttempts);
    if (bOk)
    {
        if (const FJson* Rules = R.Array("RoomRules"))
        {
            // A list in the file replaces the existing rules and [] removes them all; without the
            // field they stay.
            S.RoomRules.clear();
            for (std::size_t I = 0; bOk && I < Rules->size(); ++I)
            {
                // Each rule starts from the type's defaults, not from an earlier rule at the same
                // index.
                FQuarnRoomRule Rule;
                bOk = ReadRule((*Rules)[I], Printf("RoomRules[%zu]", I), Rule, Error);
                // A rule that failed is added too, but the loop then ends and the whole copy is
                // dropped.
                S.RoomRules.push_back(Rule);
            }
        }
        // Also turns a RoomRules value that is not an array into a failure: the loop was skipped
        // with bOk still true, but Error is set.
        bOk = bOk && R.NoOthers();
    }
    if (!bOk)
    {
        return false;
    }
    Settings = std::move(S);
    return true;
}
