#pragma once

// The bones of a skinned mesh: names, parents and the reference pose, as a skinned
// mesh's content lists them, and the sockets named on them.
//
//     "Bones": [
//         {"Name": "root"},
//         {"Name": "pelvis", "Parent": "root", "Location": {"X": 0, "Y": 0, "Z": 95}},
//         {"Name": "hand_r", "Parent": "lowerarm_r", "Location": {...}, "Rotation": {"Pitch": 0, "Yaw": 0, "Roll": 0}}
//     ],
//     "Sockets": [{"SocketName": "grip", "BoneName": "hand_r", "RelativeLocation": {...}, "RelativeRotation": {...}}]
//
// Location and Rotation are relative to the parent bone (the reference pose's local
// transforms). A parent must come before its children, so bone indices are always in
// parent-first order and a pose can be carried into component space in one pass.

#include "Core/CoreTypes.h"
#include "Core/Name.h"
#include "Core/Rotator.h"
#include "Core/Transform.h"
#include "Core/ValueRecord.h"
#include "Core/Vector.h"
#include "Object/Class.h"

#include <vector>

inline constexpr int32 INDEX_NONE = -1;

// One bone as content lists it.
struct FMeshBone
{
    FName Name;
    FName Parent; // none for a root
    FVector Location = FVector::ZeroVector;
    FRotator Rotation = FRotator::ZeroRotator;
};
QUARN_DECLARE_STRUCT(FMeshBone);

// A named place on a bone that other components attach to.
struct FMeshSocket
{
    FName SocketName;
    FName BoneName;
    FVector RelativeLocation = FVector::ZeroVector;
    FRotator RelativeRotation = FRotator::ZeroRotator;
};
QUARN_DECLARE_STRUCT(FMeshSocket);

struct FReferenceSkeletonFields
{
    std::vector<FName> Names;
    std::vector<int32> Parents;
    std::vector<FTransform> RefBonePose;
};

// The checked bone list. Empty when built from a bad list.
struct FReferenceSkeleton : TValueRecord<FReferenceSkeletonFields>
{
    // False (and the skeleton left empty) for a bone without a name, a repeated name,
    // or a parent that is unknown or listed after the bone; OutError says which.
    bool Build(const std::vector<FMeshBone>& Bones, FString* OutError = nullptr);

    int32 GetNum() const { return static_cast<int32>(Names.size()); }
    bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < GetNum(); }
    // INDEX_NONE for an unknown name.
    int32 FindBoneIndex(const FName& Name) const;
    FName GetBoneName(int32 Index) const { return IsValidIndex(Index) ? Names[Index] : FName(); }
    // INDEX_NONE for a root or an invalid index.
    int32 GetParentIndex(int32 Index) const { return IsValidIndex(Index) ? Parents[Index] : INDEX_NONE; }
    // Local (parent-relative) transforms, one per bone.
    const std::vector<FTransform>& GetRefBonePose() const { return RefBonePose; }
};
