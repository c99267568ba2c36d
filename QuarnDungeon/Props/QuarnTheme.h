#pragma once

// The theme: the look of kit mode. Cell size and floor height, weighted meshes for
// every kit piece, where pillars stand, the prop classes, the population rules that
// scatter things through rooms and corridors, sounds and colours. Loaded from content
// ({"Class": "/Script/QuarnDungeon.QuarnTheme", "Properties": {...}}); nothing writes
// to a theme at run time.

#include "Core/Color.h"
#include "Core/Name.h"
#include "Core/Text.h"
#include "Core/ValueRecord.h"
#include "Core/Vector.h"
#include "Object/CoreStructs.h"
#include "Object/DataAsset.h"
#include "Object/SubclassOf.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnKey.h"

#include <vector>

class UStaticMesh;
class USoundBase;

// Which grid vertices get a pillar.
enum class EQuarnPillarMode : uint8
{
    CornersAndEnds = 0, // where walls or doorway edges meet, but not a straight run of two walls
    EveryWallJoint = 1, // where walls or doorway edges meet, straight joints included
    None = 2,
};

// Where a population rule looks for spots.
enum class EQuarnPlacement : uint8
{
    Floor = 0,
    Center = 1,
    Wall = 2,
    Corner = 3,
    Ceiling = 4,
    NearDoor = 5,
    Corridor = 6,
    CorridorWall = 7,
};

// One weighted mesh of a list. Weights count in whole thousandths; below 0 counts 0.
struct FQuarnMeshChoice
{
    UStaticMesh* Mesh = nullptr;
    float Weight = 1.0f;
};

struct FQuarnPopulationRuleFields
{
    FName Name = FName("Props");
    EQuarnPlacement Placement = EQuarnPlacement::Floor;
    TSubclassOf<AActor> ActorClass;
    std::vector<FQuarnMeshChoice> Meshes; // used when no actor class is set
    std::vector<FName> RoomTypes;         // when not empty, only these room types
    std::vector<FName> ExcludeRoomTypes;
    float Chance = 1.0f;
    int32 MinCount = 0;
    int32 MaxCount = 2;
    float PerCell = 0.0f;
    int32 MinRoomCells = 0;
    int32 MinDepth = 0;
    bool bInRoomTemplates = true;
    bool bServerOnly = false;
    FVector Offset = FVector(0.0f, 0.0f, 0.0f);
    bool bRandomYaw = true;
    float YawOffset = 0.0f;
    bool bCollision = true;
    bool bAlignToCorridor = false;
    float MinScale = 1.0f;
    float MaxScale = 1.0f;
    FName SpawnTag; // none: the rule's Name tags its spawn points
};
// Props scattered through rooms and corridors by one rule of a theme.
struct FQuarnPopulationRule : TValueRecord<FQuarnPopulationRuleFields>
{
};

QUARN_DECLARE_ENUM(EQuarnPillarMode);
QUARN_DECLARE_ENUM(EQuarnPlacement);
QUARN_DECLARE_STRUCT(FQuarnMeshChoice);
QUARN_DECLARE_STRUCT(FQuarnPopulationRule);

class UQuarnTheme : public UPrimaryDataAsset
{
    QUARN_CLASS(UQuarnTheme, UPrimaryDataAsset)
public:
    static void RegisterReflection(TClassBuilder<UQuarnTheme>& Builder);

    FText DisplayName;
    float CellSize = 400.0f;
    float FloorHeight = 400.0f;
    std::vector<FQuarnMeshChoice> Floors;
    std::vector<FQuarnMeshChoice> CorridorFloors; // empty: Floors serve
    std::vector<FQuarnMeshChoice> Ceilings;
    bool bBuildCeilings = true;
    std::vector<FQuarnMeshChoice> Walls;
    std::vector<FQuarnMeshChoice> CorridorWalls; // empty: Walls serve
    std::vector<FQuarnMeshChoice> Pillars;
    EQuarnPillarMode PillarMode = EQuarnPillarMode::CornersAndEnds;
    std::vector<FQuarnMeshChoice> DoorFrames;
    std::vector<FQuarnMeshChoice> Stairs;
    TSubclassOf<AQuarnDoor> DoorClass; // none: AQuarnDoor
    float DoorChance = 0.35f;
    TSubclassOf<AQuarnKey> KeyClass; // none: AQuarnKey
    TSubclassOf<AActor> TreasureClass;
    TSubclassOf<AActor> BossRoomClass;
    std::vector<FQuarnPopulationRule> Population;
    USoundBase* AmbientSound = nullptr;
    float AmbientVolume = 0.6f;
    USoundBase* BossRoomSound = nullptr;
    std::vector<USoundBase*> Footsteps;
    FLinearColor MapColor = FLinearColor(0.55f, 0.6f, 0.7f, 1.0f);
    FLinearColor FogColor = FLinearColor(0.02f, 0.025f, 0.035f, 1.0f);

    // The editor check: a message for every kit piece without a usable mesh (one with
    // a mesh and a weight above 0) and every population rule whose counts cross.
    std::vector<FString> Check() const;
};
