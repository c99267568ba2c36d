/*
 * Declares actors that log to a common static list, a ticking component that logs to the same
 * list, and a folder object that exists on disk for its own lifetime. Deriving the early actor
 * from the logging actor puts both in the same list, so their tick order can be read from it.
 */
#pragma once

// Actors and a content folder shared by the world tests.

#include "World/Actor.h"
#include "World/PrimitiveComponent.h"
#include "World/World.h"

#include <filesystem>
#include <vector>

// Records its life in a shared journal: "Name:Step".
class AWorldTestActor : public AActor
{
    QUARN_CLASS(AWorldTestActor, AActor)
public:
    static void RegisterReflection(TClassBuilder<AWorldTestActor>& Builder);
    AWorldTestActor();

    USceneComponent* Root = nullptr;
    UStaticMeshComponent* Mesh = nullptr;
    int32 Value = 0;
    AActor* Friend = nullptr;
    // Stays -1 until OnConstruction copies Value, so it shows both whether construction ran and
    // what Value was by then.
    int32 ValueAtConstruction = -1;
    int32 Ticks = 0;

    void OnConstruction(const FTransform& Transform) override;
    void BeginPlay() override;
    void Tick(float DeltaSeconds) override;
    void EndPlay(EEndPlayReason::Type Reason) override;
    void Destroyed() override;

    static std::vector<FString> Journal;
};

// Ticks first in its group, to show the high-priority ordering.
class AWorldTestEarlyActor : public AWorldTestActor
{
    QUARN_CLASS(AWorldTestEarlyActor, AWorldTestActor)
public:
    AWorldTestEarlyActor() { PrimaryActorTick.bHighPriority = true; }
};

class UWorldTestComponent : public UActorComponent
{
    QUARN_CLASS(UWorldTestComponent, UActorComponent)
public:
    UWorldTestComponent() { PrimaryComponentTick.bCanEverTick = true; }
    void TickComponent(float DeltaTime) override;
};

// Owns its folder: the destructor deletes it, so a copy going out of scope would remove the folder
// for the original too.
class FWorldTestDir
{
public:
    FWorldTestDir();
    ~FWorldTestDir();
    const std::filesystem::path& Path() const { return Root; }
    void Write(const std::filesystem::path& Relative, const FString& Text) const;

private:
    std::filesystem::path Root;
};
