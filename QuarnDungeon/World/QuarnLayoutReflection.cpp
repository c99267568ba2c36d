/*
 * Describes the layout records to the object layer by pairing each enum value and each record
 * field with a text name. The enum tables stand first, and each struct body then hands its builder
 * a name and a member pointer per field. A room's socket flags are a std::vector<bool>, so the
 * field needs the hand-written array descriptor at the end, which reads, writes and compares the
 * whole vector through JSON booleans. That descriptor is one shared object without state of its
 * own.
 */
#include "World/QuarnLayoutReflection.h"

#include "Object/PropertyJson.h"
#include "Props/QuarnRoomSet.h"

#include <nlohmann/json.hpp>

// The layout's CellTypes array holds uint8 values and not this enum, so its element type does not
// come from this table. A new enumerator needs its own entry here, since the names are written out
// by hand.
QUARN_DEFINE_ENUM(EQuarnCellType, {{EQuarnCellType::Empty, "Empty"},
                                   {EQuarnCellType::Room, "Room"},
                                   {EQuarnCellType::Corridor, "Corridor"},
                                   {EQuarnCellType::Stairs, "Stairs"},
                                   {EQuarnCellType::Shaft, "Shaft"}});
QUARN_DEFINE_ENUM(EQuarnDirection, {{EQuarnDirection::PosX, "PosX"},
                                    {EQuarnDirection::PosY, "PosY"},
                                    {EQuarnDirection::NegX, "NegX"},
                                    {EQuarnDirection::NegY, "NegY"}});
QUARN_DEFINE_ENUM(EQuarnRoomRole, {{EQuarnRoomRole::Normal, "Normal"},
                                   {EQuarnRoomRole::Start, "Start"},
                                   {EQuarnRoomRole::Boss, "Boss"},
                                   {EQuarnRoomRole::Treasure, "Treasure"},
                                   {EQuarnRoomRole::Key, "Key"}});
QUARN_DEFINE_ENUM(EQuarnLayoutStyle, {{EQuarnLayoutStyle::Scatter, "Scatter"},
                                      {EQuarnLayoutStyle::BSP, "BSP"},
                                      {EQuarnLayoutStyle::Caves, "Caves"}});
QUARN_DEFINE_ENUM(EQuarnMode, {{EQuarnMode::Kit, "Kit"}, {EQuarnMode::RoomTemplates, "RoomTemplates"}});

// The quoted name and the member pointer are independent. Renaming a C++ member leaves the
// registered name as it is, while changing the quoted text changes the name under which the object
// layer knows the field.
QUARN_DEFINE_STRUCT(FQuarnRoomRule)
{
    Builder.Property("RoomType", &FQuarnRoomRule::RoomType);
    Builder.Property("Weight", &FQuarnRoomRule::Weight);
    Builder.Property("MinCount", &FQuarnRoomRule::MinCount);
    Builder.Property("MaxCount", &FQuarnRoomRule::MaxCount);
    Builder.Property("MaxPerFloor", &FQuarnRoomRule::MaxPerFloor);
    Builder.Property("MinFloor", &FQuarnRoomRule::MinFloor);
    Builder.Property("MaxFloor", &FQuarnRoomRule::MaxFloor);
    Builder.Property("MinCells", &FQuarnRoomRule::MinCells);
    Builder.Property("MaxCells", &FQuarnRoomRule::MaxCells);
    Builder.Property("bAllowOnCriticalPath", &FQuarnRoomRule::bAllowOnCriticalPath);
    Builder.Property("bOnlyDeadEnds", &FQuarnRoomRule::bOnlyDeadEnds);
}

QUARN_DEFINE_STRUCT(FQuarnSettings)
{
    Builder.Property("Mode", &FQuarnSettings::Mode);
    Builder.Property("Style", &FQuarnSettings::Style);
    Builder.Property("Floors", &FQuarnSettings::Floors);
    Builder.Property("MinRoomsPerFloor", &FQuarnSettings::MinRoomsPerFloor);
    Builder.Property("MaxRoomsPerFloor", &FQuarnSettings::MaxRoomsPerFloor);
    Builder.Property("MinRoomSize", &FQuarnSettings::MinRoomSize);
    Builder.Property("MaxRoomSize", &FQuarnSettings::MaxRoomSize);
    Builder.Property("AreaSize", &FQuarnSettings::AreaSize);
    Builder.Property("RoomSpacing", &FQuarnSettings::RoomSpacing);
    Builder.Property("LoopChance", &FQuarnSettings::LoopChance);
    Builder.Property("StairsPerFloor", &FQuarnSettings::StairsPerFloor);
    Builder.Property("TunnelWidening", &FQuarnSettings::TunnelWidening);
    Builder.Property("RoomSet", &FQuarnSettings::RoomSet);
    Builder.Property("MinTemplateRooms", &FQuarnSettings::MinTemplateRooms);
    Builder.Property("MaxTemplateRooms", &FQuarnSettings::MaxTemplateRooms);
    Builder.Property("CriticalPathShare", &FQuarnSettings::CriticalPathShare);
    Builder.Property("MaxBranchLength", &FQuarnSettings::MaxBranchLength);
    Builder.Property("KeyLocks", &FQuarnSettings::KeyLocks);
    Builder.Property("TreasureRooms", &FQuarnSettings::TreasureRooms);
    Builder.Property("MinBossRoomCells", &FQuarnSettings::MinBossRoomCells);
    Builder.Property("MinCriticalPathRooms", &FQuarnSettings::MinCriticalPathRooms);
    Builder.Property("RoomRules", &FQuarnSettings::RoomRules);
    Builder.Property("NormalRoomWeight", &FQuarnSettings::NormalRoomWeight);
    Builder.Property("MaxAttempts", &FQuarnSettings::MaxAttempts);
}

QUARN_DEFINE_STRUCT(FQuarnRoom)
{
    Builder.Property("Id", &FQuarnRoom::Id);
    Builder.Property("Floor", &FQuarnRoom::Floor);
    Builder.Property("FloorSpan", &FQuarnRoom::FloorSpan);
    // Max is exclusive: a room with Min.X 2 and Max.X 5 is 3 cells wide, which is how DescribeRoom
    // computes the size it prints.
    Builder.Property("Min", &FQuarnRoom::Min);
    Builder.Property("Max", &FQuarnRoom::Max);
    Builder.Property("Cells", &FQuarnRoom::Cells);
    Builder.Property("Role", &FQuarnRoom::Role);
    Builder.Property("RoomType", &FQuarnRoom::RoomType);
    Builder.Property("Depth", &FQuarnRoom::Depth);
    Builder.Property("bCriticalPath", &FQuarnRoom::bCriticalPath);
    Builder.Property("bDeadEnd", &FQuarnRoom::bDeadEnd);
    Builder.Property("KeyId", &FQuarnRoom::KeyId);
    Builder.Property("Doors", &FQuarnRoom::Doors);
    Builder.Property("TemplateIndex", &FQuarnRoom::TemplateIndex);
    Builder.Property("TemplateRotation", &FQuarnRoom::TemplateRotation);
    Builder.Property("TemplateOrigin", &FQuarnRoom::TemplateOrigin);
    // This field is a std::vector<bool>, so its descriptor comes from the TPropertyTypeOf
    // specialisation at the end and not from the ordinary array type.
    Builder.Property("SocketConnected", &FQuarnRoom::SocketConnected);
}

QUARN_DEFINE_STRUCT(FQuarnDoorway)
{
    Builder.Property("Id", &FQuarnDoorway::Id);
    Builder.Property("Floor", &FQuarnDoorway::Floor);
    Builder.Property("Cell", &FQuarnDoorway::Cell);
    Builder.Property("Side", &FQuarnDoorway::Side);
    Builder.Property("RoomA", &FQuarnDoorway::RoomA);
    Builder.Property("RoomB", &FQuarnDoorway::RoomB);
    Builder.Property("LockId", &FQuarnDoorway::LockId);
    Builder.Property("bCriticalPath", &FQuarnDoorway::bCriticalPath);
    Builder.Property("DoorType", &FQuarnDoorway::DoorType);
}

QUARN_DEFINE_STRUCT(FQuarnStairs)
{
    Builder.Property("Floor", &FQuarnStairs::Floor);
    Builder.Property("Cell", &FQuarnStairs::Cell);
    Builder.Property("Direction", &FQuarnStairs::Direction);
}

// The door lookup is left out: it is rebuilt from Doors (a restored layout starts
// with an empty map marked stale).
QUARN_DEFINE_STRUCT(FQuarnLayout)
{
    Builder.Property("bSuccess", &FQuarnLayout::bSuccess);
    Builder.Property("Seed", &FQuarnLayout::Seed);
    Builder.Property("Version", &FQuarnLayout::Version);
    // Counted from zero: a layout made at the first try carries 0, and the generator benchmark
    // adds 1 to get the number of tries.
    Builder.Property("Attempt", &FQuarnLayout::Attempt);
    // Carried as a stored value like the other fields; registering it does not recompute it from
    // the cells.
    Builder.Property("LayoutHash", &FQuarnLayout::LayoutHash);
    Builder.Property("GridSize", &FQuarnLayout::GridSize);
    Builder.Property("Floors", &FQuarnLayout::Floors);
    Builder.Property("Rooms", &FQuarnLayout::Rooms);
    Builder.Property("Doors", &FQuarnLayout::Doors);
    Builder.Property("Stairs", &FQuarnLayout::Stairs);
    Builder.Property("CriticalPath", &FQuarnLayout::CriticalPath);
    Builder.Property("StartRoom", &FQuarnLayout::StartRoom);
    Builder.Property("BossRoom", &FQuarnLayout::BossRoom);
    Builder.Property("LockCount", &FQuarnLayout::LockCount);
    Builder.Property("Messages", &FQuarnLayout::Messages);
    Builder.Property("GenerationMs", &FQuarnLayout::GenerationMs);
    // CellTypes and CellOwners run in parallel with one entry per cell over all floors, so a 256 x
    // 256 grid on 3 floors needs 196608 entries in each. They are registered separately from
    // GridSize and Floors, and nothing in this list ties the lengths together.
    Builder.Property("CellTypes", &FQuarnLayout::CellTypes);
    Builder.Property("CellOwners", &FQuarnLayout::CellOwners);
}

QUARN_DEFINE_STRUCT(FQuarnDoorSocket)
{
    Builder.Property("Cell", &FQuarnDoorSocket::Cell);
    Builder.Property("Side", &FQuarnDoorSocket::Side);
    Builder.Property("DoorType", &FQuarnDoorSocket::DoorType);
}

QUARN_DEFINE_STRUCT(FQuarnRoomStairs)
{
    Builder.Property("Cell", &FQuarnRoomStairs::Cell);
    Builder.Property("Direction", &FQuarnRoomStairs::Direction);
}

namespace
{
using FBoolArray = std::vector<bool>;

// The untyped value pointers given to these methods must point to a whole std::vector<bool>,
// because each method casts without a check.
class FBoolArrayPropertyType final : public FPropertyType
{
public:
    // The element storage bound of other arrays (64 MiB) counted in bytes of one
    // bool each, so a hostile file cannot ask for more here either.
    static constexpr std::size_t MaxElements = std::size_t(64) << 20;

    // The type operations are made for the vector as a whole, so no operation needs the address of
    // a single element.
    FBoolArrayPropertyType() : FPropertyType(EPropertyKind::Array, "array of bool", MakeTypeOps<FBoolArray>()) {}

    bool Identical(const void* A, const void* B) const override
    {
        // Vector equality takes the length into account, so {true} and {true, false} differ.
        return *static_cast<const FBoolArray*>(A) == *static_cast<const FBoolArray*>(B);
    }

    void WriteJson(const void* Value, nlohmann::json& Out, FJsonWriteContext&) const override
    {
        // Replaces whatever Out held. An empty vector therefore becomes an empty JSON array and
        // not null.
        Out = nlohmann::json::array();
        for (const bool Bit : *static_cast<const FBoolArray*>(Value))
        {
            Out.push_back(Bit);
        }
    }

    // Either replaces the whole vector or leaves it untouched: elements are collected in a local
    // vector that is moved into Value only after the last one has been read.
    bool ReadJson(void* Value, const nlohmann::json& In, FJsonReadContext& Context) const override
    {
        // Null is refused too and does not count as an empty array. In the wording below, the test
        // for a fraction must come before is_number, which is also true for floating-point values;
        // otherwise 1.5 would be reported as an integer.
        if (!In.is_array())
        {
            // Worded as the engine's own arrays word it.
            const char* Got = In.is_null() ? "null" : In.is_object() ? "an object" : In.is_string() ? "a string"
                              : In.is_boolean() ? "true or false" : In.is_number_float() ? "a number with a fraction"
                              : In.is_number() ? "an integer" : "something else";
            // One operand has to be an FString, since two plain character pointers cannot be
            // added.
            Context.AddError(FString("expected an array, got ") + Got);
            return false;
        }
        // Checked before the reserve below, so an oversized array is refused before memory is set
        // aside for it. Exactly 67108864 elements still pass.
        if (In.size() > MaxElements)
        {
            Context.AddError("the array has more than " + std::to_string(MaxElements) + " elements");
            return false;
        }
        FBoolArray Bits;
        Bits.reserve(In.size());
        for (std::size_t I = 0; I < In.size(); ++I)
        {
            // The element reader writes through a pointer to bool, which a packed bit cannot
            // provide, so each value lands in this local first.
            bool Bit = false;
            // The index is on the path while the element is read, so that an error can be placed.
            // It is popped before the result is tested, which keeps the path balanced on failure
            // as well.
            Context.PushIndex(I);
            const bool bRead = TypeOf<bool>().ReadJson(&Bit, In[I], Context);
            Context.PopPath();
            if (!bRead)
            {
                // The first bad element ends the read: if index 1 fails, index 2 is not looked at.
                return false;
            }
            Bits.push_back(Bit);
        }
        *static_cast<FBoolArray*>(Value) = std::move(Bits);
        return true;
    }
};
} // namespace

const FPropertyType& TPropertyTypeOf<std::vector<bool>>::Get()
{
    // Built on the first call, and the language makes that initialisation thread-safe. Every call
    // returns the same object, so the reference stays valid and start-up order between source
    // files does not matter.
    static const FBoolArrayPropertyType Type;
    return Type;
}
