/*
 * Builds a running world once per fixture object and takes it down again in the destructor. The
 * constructor goes from class registration to world, game instance, game mode, BeginPlay and local
 * player, and each step uses what the one before it made. It also builds a default cube mesh,
 * which AddMesh uses unless a test passes its own. LookFrom and AddMesh then fill the live world.
 */
#pragma once

// A small game world for the renderer bridge's suites: a player with a camera actor as
// view target, and helpers that place mesh components.

#include "Game/Camera.h"
#include "Game/GameFramework.h"
#include "World/PrimitiveComponent.h"
#include "World/StaticMesh.h"
#include "World/World.h"
#include "World/WorldModule.h"

#include <gtest/gtest.h>

class FBridgeWorld
{
public:
    explicit FBridgeWorld(EWorldType Type = EWorldType::Game, UClass* HUDClass = nullptr)
    {
        // Registration comes first because the spawns and NewObject calls below create objects of
        // engine classes.
        RegisterEngineWorldClasses();
        RegisterEngineGameClasses();
        World = UWorld::CreateWorld(Type, FName("BridgeWorld"));
        Instance = NewObject<UGameInstance>();
        Instance->SetWorld(World);
        Mode = World->SpawnActor<AGameModeBase>();
        if (HUDClass)
        {
            // Set before SpawnLocalPlayer, so the mode already carries the class when the player
            // is made.
            Mode->HUDClass = HUDClass;
        }
        World->AuthorityGameMode = Mode;
        World->BeginPlay();
        FString Error;
        Player = Mode->SpawnLocalPlayer(Error);
        // A fatal ASSERT cannot be used in a constructor, so a failed spawn is reported with its
        // error text and construction goes on.
        EXPECT_NE(Player, nullptr) << Error;
        Box = NewObject<UStaticMesh>(nullptr, nullptr, FName("Cube"));
        // One part with bounds of 100 units a side, centred on the origin. It must be in Parts
        // before Build runs.
        FMeshPart Part;
        Part.Min = FVector(-50, -50, -50);
        Part.Max = FVector(50, 50, 50);
        Box->Parts.push_back(Part);
        Box->Build();
    }
    ~FBridgeWorld()
    {
        // The world goes first, while the instance and mesh it refers to still exist. The purge
        // comes last, after both have been marked.
        World->DestroyWorld();
        Instance->MarkPendingKill();
        Box->MarkPendingKill();
        PurgePendingKillObjects();
    }
    FBridgeWorld(const FBridgeWorld&) = delete;
    FBridgeWorld& operator=(const FBridgeWorld&) = delete;

    // The player looks from Location along Rotation.
    ACameraActor* LookFrom(const FVector& Location, const FRotator& Rotation, float FOV = 90.0f)
    {
        ACameraActor* Camera = World->SpawnActor<ACameraActor>(ACameraActor::StaticClass(), Location, Rotation);
        Camera->GetCameraComponent()->SetFieldOfView(FOV);
        Player->SetViewTarget(Camera);
        return Camera;
    }

    template <class T = UStaticMeshComponent>
    T* AddMesh(const char* Name, const FVector& Location, UStaticMesh* Mesh = nullptr, bool bRegister = true)
    {
        FActorSpawnParameters Params;
        Params.Name = FName(Name);
        AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(Location), Params);
        T* Component = NewObject<T>(Actor, nullptr, FName(Name));
        Component->SetStaticMesh(Mesh ? Mesh : Box);
        Component->SetCollisionEnabled(ECollisionEnabled::NoCollision);
        Actor->SetRootComponent(Component);
        Component->SetWorldLocation(Location);
        if (bRegister)
        {
            // Pass false for bRegister to set up the component further, then register it yourself.
            Component->RegisterComponent();
        }
        return Component;
    }

    UWorld* World = nullptr;
    UGameInstance* Instance = nullptr;
    AGameModeBase* Mode = nullptr;
    APlayerController* Player = nullptr;
    UStaticMesh* Box = nullptr;
};
