/*
 * Describes the theme asset and its parts to reflection and provides the check that lists gaps in
 * a theme. The enum and struct definitions cover the types the theme's properties are built from,
 * and the class registration then exposes the theme itself along with Check. Check only reads the
 * theme and reports in text; it neither repairs nor rejects anything, so acting on the messages is
 * up to the caller.
 */
#include "Props/QuarnTheme.h"

#include "World/Audio.h"
#include "World/StaticMesh.h"

// Values and names are paired by hand here, so a new enumerator needs its own pair to have a name
// in reflection. The same goes for the placements below.
QUARN_DEFINE_ENUM(EQuarnPillarMode, {{EQuarnPillarMode::CornersAndEnds, "CornersAndEnds"},
                                     {EQuarnPillarMode::EveryWallJoint, "EveryWallJoint"},
                                     {EQuarnPillarMode::None, "None"}});
QUARN_DEFINE_ENUM(EQuarnPlacement, {{EQuarnPlacement::Floor, "Floor"},
                                    {EQuarnPlacement::Center, "Center"},
                                    {EQuarnPlacement::Wall, "Wall"},
                                    {EQuarnPlacement::Corner, "Corner"},
                                    {EQuarnPlacement::Ceiling, "Ceiling"},
                                    {EQuarnPlacement::NearDoor, "NearDoor"},
                                    {EQuarnPlacement::Corridor, "Corridor"},
                                    {EQuarnPlacement::CorridorWall, "CorridorWall"}});

QUARN_DEFINE_STRUCT(FQuarnMeshChoice)
{
    Builder.Property("Mesh", &FQuarnMeshChoice::Mesh);
    Builder.Property("Weight", &FQuarnMeshChoice::Weight);
}

// A field added to the rule is unknown to reflection until it has a line here.
QUARN_DEFINE_STRUCT(FQuarnPopulationRule)
{
    // Check also prints this name to point at a rule, so rules that share a name cannot be told
    // apart in its messages.
    Builder.Property("Name", &FQuarnPopulationRule::Name);
    Builder.Property("Placement", &FQuarnPopulationRule::Placement);
    Builder.Property("ActorClass", &FQuarnPopulationRule::ActorClass);
    Builder.Property("Meshes", &FQuarnPopulationRule::Meshes);
    Builder.Property("RoomTypes", &FQuarnPopulationRule::RoomTypes);
    Builder.Property("ExcludeRoomTypes", &FQuarnPopulationRule::ExcludeRoomTypes);
    Builder.Property("Chance", &FQuarnPopulationRule::Chance);
    Builder.Property("MinCount", &FQuarnPopulationRule::MinCount);
    Builder.Property("MaxCount", &FQuarnPopulationRule::MaxCount);
    Builder.Property("PerCell", &FQuarnPopulationRule::PerCell);
    Builder.Property("MinRoomCells", &FQuarnPopulationRule::MinRoomCells);
    Builder.Property("MinDepth", &FQuarnPopulationRule::MinDepth);
    Builder.Property("bInRoomTemplates", &FQuarnPopulationRule::bInRoomTemplates);
    Builder.Property("bServerOnly", &FQuarnPopulationRule::bServerOnly);
    Builder.Property("Offset", &FQuarnPopulationRule::Offset);
    Builder.Property("bRandomYaw", &FQuarnPopulationRule::bRandomYaw);
    Builder.Property("YawOffset", &FQuarnPopulationRule::YawOffset);
    Builder.Property("bCollision", &FQuarnPopulationRule::bCollision);
    Builder.Property("bAlignToCorridor", &FQuarnPopulationRule::bAlignToCorridor);
    Builder.Property("MinScale", &FQuarnPopulationRule::MinScale);
    Builder.Property("MaxScale", &FQuarnPopulationRule::MaxScale);
    Builder.Property("SpawnTag", &FQuarnPopulationRule::SpawnTag);
}

QUARN_IMPLEMENT_CLASS(UQuarnTheme, "QuarnDungeon");

void UQuarnTheme::RegisterReflection(TClassBuilder<UQuarnTheme>& B)
{
    B.Property("DisplayName", &UQuarnTheme::DisplayName, CPF_Edit);
    B.Property("CellSize", &UQuarnTheme::CellSize, CPF_Edit);
    B.Property("FloorHeight", &UQuarnTheme::FloorHeight, CPF_Edit);
    B.Property("Floors", &UQuarnTheme::Floors, CPF_Edit);
    B.Property("CorridorFloors", &UQuarnTheme::CorridorFloors, CPF_Edit);
    B.Property("Ceilings", &UQuarnTheme::Ceilings, CPF_Edit);
    B.Property("bBuildCeilings", &UQuarnTheme::bBuildCeilings, CPF_Edit);
    B.Property("Walls", &UQuarnTheme::Walls, CPF_Edit);
    B.Property("CorridorWalls", &UQuarnTheme::CorridorWalls, CPF_Edit);
    B.Property("Pillars", &UQuarnTheme::Pillars, CPF_Edit);
    B.Property("PillarMode", &UQuarnTheme::PillarMode, CPF_Edit);
    B.Property("DoorFrames", &UQuarnTheme::DoorFrames, CPF_Edit);
    B.Property("Stairs", &UQuarnTheme::Stairs, CPF_Edit);
    B.Property("DoorClass", &UQuarnTheme::DoorClass, CPF_Edit);
    B.Property("DoorChance", &UQuarnTheme::DoorChance, CPF_Edit);
    B.Property("KeyClass", &UQuarnTheme::KeyClass, CPF_Edit);
    B.Property("TreasureClass", &UQuarnTheme::TreasureClass, CPF_Edit);
    B.Property("BossRoomClass", &UQuarnTheme::BossRoomClass, CPF_Edit);
    B.Property("Population", &UQuarnTheme::Population, CPF_Edit);
    B.Property("AmbientSound", &UQuarnTheme::AmbientSound, CPF_Edit);
    B.Property("AmbientVolume", &UQuarnTheme::AmbientVolume, CPF_Edit);
    B.Property("BossRoomSound", &UQuarnTheme::BossRoomSound, CPF_Edit);
    B.Property("Footsteps", &UQuarnTheme::Footsteps, CPF_Edit);
    B.Property("MapColor", &UQuarnTheme::MapColor, CPF_Edit);
    B.Property("FogColor", &UQuarnTheme::FogColor, CPF_Edit);
    // Check can be exposed as pure because it is const and builds a new list on each call.
    B.Function("Check", &UQuarnTheme::Check, FUNC_Callable | FUNC_Pure);
}

namespace
{
// One usable choice is enough, but the mesh and the weight must belong to the same entry. A mesh
// with weight 0 beside an empty entry with weight 1 counts as nothing usable, and so does an empty
// list.
bool HasUsableChoice(const std::vector<FQuarnMeshChoice>& Choices)
{
    for (const FQuarnMeshChoice& Choice : Choices)
    {
        // "Above 0" as written: a NaN weight is not above 0.
        if (Choice.Mesh && Choice.Weight > 0.0f)
        {
            return true;
        }
    }
    return false;
}
} // namespace

// Messages come in a fixed order: the mesh lists first, then the population rules in the order of
// the array. CorridorFloors and CorridorWalls are not tested, so leaving them empty gives no
// message.
std::vector<FString> UQuarnTheme::Check() const
{
    std::vector<FString> Messages;
    const auto Require = [&Messages](const std::vector<FQuarnMeshChoice>& Choices, const char* Piece)
    {
        if (!HasUsableChoice(Choices))
        {
            // The FString comes first so that + joins text; two plain character pointers cannot be
            // added. For "door frame" the message reads "no door frame mesh".
            Messages.push_back(FString("no ") + Piece + " mesh");
        }
    };
    Require(Floors, "floor");
    Require(Walls, "wall");
    Require(DoorFrames, "door frame");
    Require(Stairs, "stairs");
    // Ceilings, and pillars below, are required only when the theme's own switches ask for them,
    // so a theme with bBuildCeilings off may leave Ceilings empty without a message.
    if (bBuildCeilings)
    {
        Require(Ceilings, "ceiling");
    }
    if (PillarMode != EQuarnPillarMode::None)
    {
        Require(Pillars, "pillar");
    }
    for (const FQuarnPopulationRule& Rule : Population)
    {
        // Equal counts pass, so 2 and 2 is fine while a minimum of 3 with a maximum of 2 is
        // reported. No value is exempt: a maximum of -1 against a minimum of 0 is reported as
        // well.
        if (Rule.MaxCount < Rule.MinCount)
        {
            Messages.push_back("population rule " + Rule.Name.ToString() + ": Max Count below Min Count");
        }
    }
    // An empty list means that none of the problems tested above was found.
    return Messages;
}
