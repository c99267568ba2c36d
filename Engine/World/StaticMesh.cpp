/*
 * Turns authored mesh parts into solid boxes and resolves material parameters by name. Loading a
 * static mesh ends in Build, which checks each part, moves it by the pivot, splits stairs into
 * boxes and then derives the bounds; the boxes stay stale after an edit to the parts until Build
 * runs again. Materials answer parameter queries from their own lists, and a dynamic instance
 * looks in its overrides first and then asks its parent, so a query walks up the chain until some
 * level knows the name.
 */
#include "World/StaticMesh.h"

#include "Object/ObjectLog.h"

#include <algorithm>
#include <cmath>

QUARN_IMPLEMENT_CLASS(UMaterialInterface, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UMaterial, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UMaterialInstanceDynamic, "EngineWorld");
QUARN_IMPLEMENT_CLASS(UStaticMesh, "EngineWorld");
QUARN_IMPLEMENT_CLASS(USkeletalMesh, "EngineWorld");

QUARN_DEFINE_STRUCT(FMaterialVectorParameter)
{
    Builder.Property("Name", &FMaterialVectorParameter::Name);
    Builder.Property("Value", &FMaterialVectorParameter::Value);
}

QUARN_DEFINE_STRUCT(FMaterialScalarParameter)
{
    Builder.Property("Name", &FMaterialScalarParameter::Name);
    Builder.Property("Value", &FMaterialScalarParameter::Value);
}

QUARN_DEFINE_ENUM(EMeshPartKind, {{EMeshPartKind::Box, "Box"}, {EMeshPartKind::Slab, "Slab"}, {EMeshPartKind::Stairs, "Stairs"}});

QUARN_DEFINE_STRUCT(FMeshPart)
{
    Builder.Property("Kind", &FMeshPart::Kind);
    Builder.Property("Min", &FMeshPart::Min);
    Builder.Property("Max", &FMeshPart::Max);
    Builder.Property("Steps", &FMeshPart::Steps);
    Builder.Property("MaterialIndex", &FMeshPart::MaterialIndex);
}

QUARN_DEFINE_STRUCT(FStaticMaterial)
{
    Builder.Property("SlotName", &FStaticMaterial::SlotName);
    Builder.Property("Material", &FStaticMaterial::Material);
}

void UMaterialInterface::RegisterReflection(TClassBuilder<UMaterialInterface>& Builder)
{
    Builder.Abstract();
}

bool UMaterialInterface::GetVectorParameterValue(const FName&, FLinearColor&) const
{
    // The base class knows no parameters: false means not found, and OutValue keeps whatever the
    // caller put there.
    return false;
}

bool UMaterialInterface::GetScalarParameterValue(const FName&, float&) const
{
    return false;
}

void UMaterial::RegisterReflection(TClassBuilder<UMaterial>& Builder)
{
    Builder.Property("BaseColor", &UMaterial::BaseColor, CPF_Edit);
    Builder.Property("Roughness", &UMaterial::Roughness, CPF_Edit);
    Builder.Property("VectorParameters", &UMaterial::VectorParameters, CPF_Edit);
    Builder.Property("ScalarParameters", &UMaterial::ScalarParameters, CPF_Edit);
}

namespace
{
// Linear search that stops at the first match. OutValue is written only on success, so a caller
// can preload it with a default. If a list holds the same name twice, the later entry is never
// seen.
template <class TParam, class TValue>
bool FindParameter(const std::vector<TParam>& Params, const FName& Name, TValue& OutValue)
{
    for (const TParam& Param : Params)
    {
        if (Param.Name == Name)
        {
            OutValue = Param.Value;
            return true;
        }
    }
    return false;
}

// Overwrites the first entry with this name, the same one FindParameter returns, so a set value is
// what the next lookup gives. An unknown name is appended, which keeps names set through here
// unique.
template <class TParam, class TValue>
void SetParameter(std::vector<TParam>& Params, FName Name, const TValue& Value)
{
    for (TParam& Param : Params)
    {
        if (Param.Name == Name)
        {
            Param.Value = Value;
            return;
        }
    }
    Params.push_back({std::move(Name), Value});
}
} // namespace

bool UMaterial::GetVectorParameterValue(const FName& Name, FLinearColor& OutValue) const
{
    return FindParameter(VectorParameters, Name, OutValue);
}

bool UMaterial::GetScalarParameterValue(const FName& Name, float& OutValue) const
{
    return FindParameter(ScalarParameters, Name, OutValue);
}

void UMaterialInstanceDynamic::RegisterReflection(TClassBuilder<UMaterialInstanceDynamic>& Builder)
{
    Builder.Property("Parent", &UMaterialInstanceDynamic::Parent, CPF_Edit);
    Builder.Property("VectorOverrides", &UMaterialInstanceDynamic::VectorOverrides, CPF_Edit);
    Builder.Property("ScalarOverrides", &UMaterialInstanceDynamic::ScalarOverrides, CPF_Edit);
}

UMaterialInstanceDynamic* UMaterialInstanceDynamic::Create(UMaterialInterface* ParentMaterial, UObject* Outer, FName Name)
{
    UMaterialInstanceDynamic* Instance = NewObject<UMaterialInstanceDynamic>(Outer, nullptr, std::move(Name));
    // The overrides start empty, so until a setter is called every query falls through to the
    // parent. A null parent is allowed: lookups then see the overrides alone and GetBaseMaterial
    // gives null.
    Instance->Parent = ParentMaterial;
    return Instance;
}

void UMaterialInstanceDynamic::SetVectorParameterValue(FName Name, const FLinearColor& Value)
{
    // Only this instance's list changes; the parent, and other instances sharing it, keep their
    // values.
    SetParameter(VectorOverrides, std::move(Name), Value);
}

void UMaterialInstanceDynamic::SetScalarParameterValue(FName Name, float Value)
{
    SetParameter(ScalarOverrides, std::move(Name), Value);
}

bool UMaterialInstanceDynamic::GetVectorParameterValue(const FName& Name, FLinearColor& OutValue) const
{
    // The short-circuit makes an override hide the parent's value. The parent call is virtual, so
    // a parent that is itself an instance searches its own overrides before going further up.
    return FindParameter(VectorOverrides, Name, OutValue) || (Parent && Parent->GetVectorParameterValue(Name, OutValue));
}

bool UMaterialInstanceDynamic::GetScalarParameterValue(const FName& Name, float& OutValue) const
{
    return FindParameter(ScalarOverrides, Name, OutValue) || (Parent && Parent->GetScalarParameterValue(Name, OutValue));
}

const UMaterialInterface* UMaterialInstanceDynamic::GetBaseMaterial() const
{
    // Instances of instances: bounded, so a cycle made by hand cannot hang.
    const UMaterialInterface* Current = this;
    // The count includes this object and the final material: 63 instances above a material still
    // resolve, while 64 run out of turns and give null.
    for (int32 Depth = 0; Depth < 64 && Current; ++Depth)
    {
        const UMaterialInstanceDynamic* Instance = Cast<UMaterialInstanceDynamic>(Current);
        // The first link that is not a dynamic instance is the root of the chain.
        if (!Instance)
        {
            return Current;
        }
        Current = Instance->Parent;
    }
    return nullptr;
}

void UStaticMesh::RegisterReflection(TClassBuilder<UStaticMesh>& Builder)
{
    // Only the inputs are registered; Boxes and Bounds are left out because Build derives them.
    Builder.Property("Pivot", &UStaticMesh::Pivot, CPF_Edit);
    Builder.Property("Parts", &UStaticMesh::Parts, CPF_Edit);
    Builder.Property("MaterialSlots", &UStaticMesh::MaterialSlots, CPF_Edit);
}

namespace
{
// False for NaN as well as for either infinity.
bool IsFinite(const FVector& V)
{
    return std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z);
}
} // namespace

// Stops at the first bad part and reports that one alone; OutError is not touched on success. A
// mesh without parts succeeds with no boxes and empty bounds.
bool UStaticMesh::Build(FString* OutError)
{
    // Old results are dropped before any check, so a failed rebuild leaves no shape instead of the
    // previous one. New boxes gather in Made, so the good parts ahead of a bad one are never
    // published.
    Boxes.clear();
    Bounds = FBox();
    std::vector<FMeshBox> Made;
    for (std::size_t Index = 0; Index < Parts.size(); ++Index)
    {
        const FMeshPart& Part = Parts[Index];
        const FString Where = "part " + std::to_string(Index) + ": ";
        FString Problem;
        // The order test below cannot replace this one: a Max of plus infinity lies above any
        // finite Min. The pivot is included because it is subtracted from both corners.
        if (!IsFinite(Part.Min) || !IsFinite(Part.Max) || !IsFinite(Pivot))
        {
            Problem = Where + "corners must be finite";
        }
        else if (!(Part.Min.X < Part.Max.X && Part.Min.Y < Part.Max.Y && Part.Min.Z < Part.Max.Z))
        {
            Problem = Where + "Min must lie below Max on every axis";
        }
        else if (Part.Kind == EMeshPartKind::Stairs && (Part.Steps < 1 || Part.Steps > 256))
        {
            Problem = Where + "stairs need 1 to 256 steps";
        }
        else if (Part.MaterialIndex < 0 || Part.MaterialIndex >= 256)
        {
            Problem = Where + "the material index must be 0 to 255";
        }
        if (!Problem.empty())
        {
            if (OutError)
            {
                *OutError = Problem;
            }
            return false;
        }
        const FVector Min = Part.Min - Pivot;
        const FVector Max = Part.Max - Pivot;
        // Boxes and slabs both take this path, and Steps is ignored for them.
        if (Part.Kind != EMeshPartKind::Stairs)
        {
            Made.push_back({FBox(Min, Max), Part.MaterialIndex});
            continue;
        }
        // Steps is at least 1 by now, so neither division can be by zero. A part 800 long and 400
        // high with 10 steps gets a Run of 80 and a Rise of 40.
        const float Run = (Max.X - Min.X) / static_cast<float>(Part.Steps);
        const float Rise = (Max.Z - Min.Z) / static_cast<float>(Part.Steps);
        for (int32 Step = 0; Step < Part.Steps; ++Step)
        {
            const float X0 = Min.X + Run * static_cast<float>(Step);
            // The last step takes Max directly, so rounding in Run or Rise cannot leave the stairs
            // short of the part's corner or past it. In the example above, step 0 spans X 0 to 80
            // with its top at 40, and step 9 spans 720 to 800 with its top at 400.
            const float X1 = Step + 1 == Part.Steps ? Max.X : Min.X + Run * static_cast<float>(Step + 1);
            const float Top = Step + 1 == Part.Steps ? Max.Z : Min.Z + Rise * static_cast<float>(Step + 1);
            // Each box starts at the part's bottom, not at the step below, so the stairs are solid
            // underneath.
            Made.push_back({FBox(FVector(X0, Min.Y, Min.Z), FVector(X1, Max.Y, Top)), Part.MaterialIndex});
        }
    }
    Boxes = std::move(Made);
    for (const FMeshBox& Box : Boxes)
    {
        Bounds += Box.Box;
    }
    return true;
}

void UStaticMesh::PostLoad()
{
    Super::PostLoad();
    FString Error;
    // A bad part does not fail the load: the asset stays, without boxes, and the log names the
    // mesh and the part.
    if (!Build(&Error))
    {
        LogObjectError("the mesh " + GetPathName() + " has no shape: " + Error);
    }
}

UMaterialInterface* UStaticMesh::GetMaterial(int32 Index) const
{
    // Null means either an index out of range or a slot with no material assigned, so callers must
    // handle it.
    return (Index >= 0 && Index < static_cast<int32>(MaterialSlots.size())) ? MaterialSlots[Index].Material : nullptr;
}

int32 UStaticMesh::GetMaterialIndex(const FName& SlotName) const
{
    for (std::size_t Index = 0; Index < MaterialSlots.size(); ++Index)
    {
        if (MaterialSlots[Index].SlotName == SlotName)
        {
            return static_cast<int32>(Index);
        }
    }
    // The first slot with the name wins; -1 for an unknown name can go straight into GetMaterial,
    // which returns null for it.
    return -1;
}

void USkeletalMesh::RegisterReflection(TClassBuilder<USkeletalMesh>& Builder)
{
    // Unlike a static mesh, the bounds here are a registered property and not derived from parts.
    Builder.Property("Bounds", &USkeletalMesh::Bounds, CPF_Edit);
    Builder.Property("Materials", &USkeletalMesh::Materials, CPF_Edit);
    Builder.Property("Bones", &USkeletalMesh::Bones, CPF_Edit);
    Builder.Property("Sockets", &USkeletalMesh::Sockets, CPF_Edit);
}
