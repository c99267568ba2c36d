// Map images, key colours and map-bounds registration: the layout's floors as
// textures for scripts and for the optional map plug-in, which is looked up by class
// path at run time and, when present, gets one bounds actor per floor.

#include "World/QuarnDungeon.h"

#include "Layout/QuarnMapImage.h"
#include "Object/Content.h"
#include "World/Texture.h"

namespace
{
// The map plug-in's bounds class; found only when the plug-in is part of the program.
const FString MapBoundsClassPath = "/Script/TrevikRuntime.TrevikMapBounds";

// The class's object property of that name when it can hold Value (a missing
// property, or one of another kind or class, is skipped).
const FObjectReferenceType* FindObjectProperty(const UClass* Class, const char* Name, const FProperty*& OutProperty)
{
    OutProperty = Class->FindPropertyByName(FName(Name));
    if (!OutProperty || OutProperty->GetType().GetKind() != EPropertyKind::Object)
    {
        return nullptr;
    }
    return static_cast<const FObjectReferenceType*>(&OutProperty->GetType());
}

void SetIntProperty(AActor* Actor, const char* Name, int32 Value)
{
    const FProperty* Property = Actor->GetClass()->FindPropertyByName(FName(Name));
    if (Property && &Property->GetType() == &TypeOf<int32>())
    {
        *static_cast<int32*>(Property->GetValuePtr(Actor)) = Value;
    }
}
} // namespace

FLinearColor AQuarnDungeon::GetKeyColor(int32 LockId)
{
    return QuarnKeyColor(LockId);
}

UTexture2D* AQuarnDungeon::CreateLayoutTexture(int32 Floor, int32 PixelsPerCell, bool bOnlyVisitedRooms)
{
    if (Layout.GridSize.X < 1)
    {
        return nullptr;
    }
    std::vector<uint32> Pixels;
    int32 Width = 0;
    int32 Height = 0;
    if (!Layout.RenderFloor(Floor, PixelsPerCell, Pixels, Width, Height, bOnlyVisitedRooms ? &VisitedRooms : nullptr))
    {
        return nullptr; // too large to draw
    }
    UTexture2D* Texture = UTexture2D::CreateTransient(Width, Height, PF_B8G8R8A8);
    if (!Texture)
    {
        return nullptr;
    }
    Texture->SetPixels(Pixels);
    Texture->SRGB = true;
    Texture->Filter = TF_Nearest;
    Texture->UpdateResource();
    return Texture;
}

void AQuarnDungeon::RegisterMapBounds()
{
    if (!bRegisterWithTrevik)
    {
        return;
    }
    // Already loaded or not at all: the plug-in is never loaded from here.
    UClass* BoundsClass = FindClass(MapBoundsClassPath);
    UWorld* World = GetWorld();
    if (!BoundsClass || !BoundsClass->IsChildOf(AActor::StaticClass()) || !World)
    {
        return;
    }
    const float Cs = GetCellSize();
    const float Fh = GetFloorHeight();

    // Bounds of an earlier registration; their entries stay until the list is emptied.
    for (AActor* Actor : SpawnedActors)
    {
        if (IsValid(Actor) && !Actor->IsPendingKillPending() && Actor->IsA(BoundsClass))
        {
            Actor->Destroy(false, true);
        }
    }

    const float HalfX = static_cast<float>(Layout.GridSize.X) * Cs * 0.5f;
    const float HalfY = static_cast<float>(Layout.GridSize.Y) * Cs * 0.5f;
    for (int32 Floor = 0; Floor < Layout.Floors; ++Floor)
    {
        const FVector Location =
            GetActorTransform().TransformPosition(FVector(HalfX, HalfY, (static_cast<float>(Floor) + 0.5f) * Fh));
        FActorSpawnParameters Params;
        Params.Owner = this;
        const FTransform SpawnTransform(FRotator::ZeroRotator, Location);
        AActor* Bounds = World->SpawnActor(BoundsClass, &SpawnTransform, Params);
        if (!Bounds)
        {
            continue;
        }
        Bounds->Tags.push_back(SpawnedTag);
        SpawnedActors.push_back(Bounds);

        const FProperty* Property = nullptr;
        if (const FObjectReferenceType* Type = FindObjectProperty(BoundsClass, "MapArea", Property))
        {
            if (UBoxComponent* Box = Cast<UBoxComponent>(Type->GetObject(Property->GetValuePtr(Bounds))))
            {
                Box->SetBoxExtent(FVector(HalfX, HalfY, Fh * 0.5f));
            }
        }
        SetIntProperty(Bounds, "Priority", Floor + 100);
        if (const FObjectReferenceType* Type = FindObjectProperty(BoundsClass, "MapTexture", Property))
        {
            if (UTexture2D::StaticClass()->IsChildOf(Type->GetReferencedClass()))
            {
                std::vector<uint32> Pixels;
                int32 Width = 0;
                int32 Height = 0;
                if (Layout.RenderFloor(Floor, 8, Pixels, Width, Height))
                {
                    // The grid's Y runs along the texture's X, its X down the texture's Y,
                    // reversed.
                    std::vector<uint32> Turned(Pixels.size());
                    for (int32 PY = 0; PY < Height; ++PY)
                    {
                        for (int32 PX = 0; PX < Width; ++PX)
                        {
                            const int32 TX = PY;
                            const int32 TY = Width - 1 - PX;
                            Turned[static_cast<std::size_t>(TX) + static_cast<std::size_t>(TY) * Height] =
                                Pixels[static_cast<std::size_t>(PX) + static_cast<std::size_t>(PY) * Width];
                        }
                    }
                    if (UTexture2D* Texture = UTexture2D::CreateTransient(Height, Width, PF_B8G8R8A8))
                    {
                        Texture->SetPixels(Turned);
                        Texture->Filter = TF_Nearest;
                        Texture->UpdateResource();
                        Type->SetObject(Property->GetValuePtr(Bounds), Texture);
                    }
                }
            }
        }
    }
}
