#pragma once

// Mesh and material assets. Meshes are procedural: a content file lists boxes, slabs
// and stairs in the mesh's frame, and the mesh offers them as boxes (what the renderer
// draws, the collision scene blocks with and navigation walks on), with bounds and
// material slots.
//
//     { "Class": "/Script/EngineWorld.StaticMesh", "Properties": {
//         "Pivot": {"X": 0, "Y": 0, "Z": 0},
//         "Parts": [
//             {"Kind": "Box", "Min": {"X": -200, "Y": -10, "Z": 0}, "Max": {"X": 200, "Y": 10, "Z": 400}},
//             {"Kind": "Slab", "Min": {"X": -200, "Y": -200, "Z": -10}, "Max": {"X": 200, "Y": 200, "Z": 0}, "MaterialIndex": 1},
//             {"Kind": "Stairs", "Min": {"X": 0, "Y": -100, "Z": 0}, "Max": {"X": 800, "Y": 100, "Z": 400}, "Steps": 10}
//         ],
//         "MaterialSlots": [{"SlotName": "Wall", "Material": "/Engine/Materials/M_Grey.M_Grey"}, {"SlotName": "Floor"}]
//     } }
//
// A box and a slab are the same solid (a slab is a box meant as a floor or ceiling
// tile); stairs rise along +X in Steps equal steps, each a box from the bottom of the
// part to its step's top. Every part is moved by -Pivot, so the pivot is the mesh's
// origin. A part whose Min is not below its Max on every axis, a non-finite corner, or
// stairs with fewer than 1 or more than 256 steps leave the mesh without boxes, with a
// message in the object log.

#include "Core/Box.h"
#include "Core/Color.h"
#include "Core/Vector.h"
#include "Object/Class.h"
#include "Object/CoreStructs.h"
#include "Object/DataAsset.h"
#include "Object/Object.h"
#include "World/ReferenceSkeleton.h"

#include <vector>

class UMaterialInterface : public UObject
{
    QUARN_CLASS(UMaterialInterface, UObject)
public:
    static void RegisterReflection(TClassBuilder<UMaterialInterface>& Builder);

    // Named colour and scalar parameters; a dynamic instance overrides them.
    virtual bool GetVectorParameterValue(const FName& Name, FLinearColor& OutValue) const;
    virtual bool GetScalarParameterValue(const FName& Name, float& OutValue) const;
    // The material at the root of an instance chain (itself for a material).
    virtual const UMaterialInterface* GetBaseMaterial() const { return this; }
};

struct FMaterialVectorParameter
{
    FName Name;
    FLinearColor Value = FLinearColor(0, 0, 0, 1);
};
QUARN_DECLARE_STRUCT(FMaterialVectorParameter);

struct FMaterialScalarParameter
{
    FName Name;
    float Value = 0.0f;
};
QUARN_DECLARE_STRUCT(FMaterialScalarParameter);

// A material asset: a base colour and named parameters.
class UMaterial : public UMaterialInterface
{
    QUARN_CLASS(UMaterial, UMaterialInterface)
public:
    static void RegisterReflection(TClassBuilder<UMaterial>& Builder);

    FLinearColor BaseColor = FLinearColor(0.5f, 0.5f, 0.5f, 1.0f);
    float Roughness = 0.8f;
    std::vector<FMaterialVectorParameter> VectorParameters;
    std::vector<FMaterialScalarParameter> ScalarParameters;

    bool GetVectorParameterValue(const FName& Name, FLinearColor& OutValue) const override;
    bool GetScalarParameterValue(const FName& Name, float& OutValue) const override;
};

// A run-time instance of a material whose parameters can be changed per component.
class UMaterialInstanceDynamic : public UMaterialInterface
{
    QUARN_CLASS(UMaterialInstanceDynamic, UMaterialInterface)
public:
    static void RegisterReflection(TClassBuilder<UMaterialInstanceDynamic>& Builder);

    static UMaterialInstanceDynamic* Create(UMaterialInterface* ParentMaterial, UObject* Outer, FName Name = FName());

    UMaterialInterface* Parent = nullptr;
    std::vector<FMaterialVectorParameter> VectorOverrides;
    std::vector<FMaterialScalarParameter> ScalarOverrides;

    void SetVectorParameterValue(FName Name, const FLinearColor& Value);
    void SetScalarParameterValue(FName Name, float Value);
    bool GetVectorParameterValue(const FName& Name, FLinearColor& OutValue) const override;
    bool GetScalarParameterValue(const FName& Name, float& OutValue) const override;
    const UMaterialInterface* GetBaseMaterial() const override;
};

enum class EMeshPartKind : uint8
{
    Box,
    Slab,
    Stairs,
};
QUARN_DECLARE_ENUM(EMeshPartKind);

struct FMeshPart
{
    EMeshPartKind Kind = EMeshPartKind::Box;
    FVector Min = FVector::ZeroVector;
    FVector Max = FVector::ZeroVector;
    int32 Steps = 1;
    int32 MaterialIndex = 0;
};
QUARN_DECLARE_STRUCT(FMeshPart);

struct FStaticMaterial
{
    FName SlotName;
    UMaterialInterface* Material = nullptr;
};
QUARN_DECLARE_STRUCT(FStaticMaterial);

// One solid box of a mesh, in the mesh's frame (pivot applied), with its material slot.
struct FMeshBox
{
    FBox Box;
    int32 MaterialIndex = 0;
};

class UStaticMesh : public UDataAsset
{
    QUARN_CLASS(UStaticMesh, UDataAsset)
public:
    static void RegisterReflection(TClassBuilder<UStaticMesh>& Builder);

    FVector Pivot = FVector::ZeroVector;
    std::vector<FMeshPart> Parts;
    std::vector<FStaticMaterial> MaterialSlots;

    // Recomputes the boxes and bounds from Parts and Pivot (loading does this; code
    // that fills a mesh itself calls it). False with a message for a bad part.
    bool Build(FString* OutError = nullptr);

    const std::vector<FMeshBox>& GetBoxes() const { return Boxes; }
    // The box around every part; empty (not valid) for a mesh without parts.
    const FBox& GetBoundingBox() const { return Bounds; }
    int32 GetNumMaterials() const { return static_cast<int32>(MaterialSlots.size()); }
    UMaterialInterface* GetMaterial(int32 Index) const;
    int32 GetMaterialIndex(const FName& SlotName) const;

protected:
    void PostLoad() override;

private:
    std::vector<FMeshBox> Boxes;
    FBox Bounds;
};

// A skinned mesh asset: bounds, materials, and the bones and sockets it is animated by
// (World/ReferenceSkeleton.h). A bad bone list leaves the mesh without bones, with a
// message in the object log.
class USkeletalMesh : public UDataAsset
{
    QUARN_CLASS(USkeletalMesh, UDataAsset)
public:
    static void RegisterReflection(TClassBuilder<USkeletalMesh>& Builder);

    FBox Bounds = FBox(FVector(-40, -40, 0), FVector(40, 40, 180));
    std::vector<FStaticMaterial> Materials;
    std::vector<FMeshBone> Bones;
    std::vector<FMeshSocket> Sockets;

    // Rebuilds the reference skeleton from Bones (loading does this).
    bool Build(FString* OutError = nullptr);
    const FReferenceSkeleton& GetRefSkeleton() const { return RefSkeleton; }
    // None for an unknown name.
    const FMeshSocket* FindSocket(const FName& SocketName) const;

protected:
    void PostLoad() override;

private:
    FReferenceSkeleton RefSkeleton;
};
