/*
 * Gives the world tests actors and a component that append a line to one static journal at their
 * lifecycle steps, so a test can compare the order of steps across objects as a list of strings.
 * The journal outlives a test, so a test that compares it whole has to clear it first. A separate
 * helper makes a temp folder for the running test and deletes it again.
 */
#include "WorldTestTypes.h"

#include "Core/Format.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

QUARN_IMPLEMENT_CLASS(AWorldTestActor, "WorldTests");
QUARN_IMPLEMENT_CLASS(AWorldTestEarlyActor, "WorldTests");
QUARN_IMPLEMENT_CLASS(UWorldTestComponent, "WorldTests");

std::vector<FString> AWorldTestActor::Journal;

void AWorldTestActor::RegisterReflection(TClassBuilder<AWorldTestActor>& Builder)
{
    Builder.Property("Root", &AWorldTestActor::Root, CPF_Edit);
    Builder.Property("Mesh", &AWorldTestActor::Mesh, CPF_Edit);
    Builder.Property("Value", &AWorldTestActor::Value, CPF_Edit);
    Builder.Property("Friend", &AWorldTestActor::Friend, CPF_Edit);
}

AWorldTestActor::AWorldTestActor()
{
    PrimaryActorTick.bCanEverTick = true;
    Root = CreateDefaultSubobject<USceneComponent>("Root");
    SetRootComponent(Root);
    Mesh = CreateDefaultSubobject<UStaticMeshComponent>("Mesh");
    Mesh->SetupAttachment(Root);
    Mesh->SetRelativeLocation(FVector(0, 0, 10));
}

void AWorldTestActor::OnConstruction(const FTransform& Transform)
{
    Super::OnConstruction(Transform);
    ValueAtConstruction = Value;
    Journal.push_back(GetName() + ":Construction");
}

void AWorldTestActor::BeginPlay()
{
    Super::BeginPlay();
    Journal.push_back(GetName() + ":BeginPlay");
}

void AWorldTestActor::Tick(float DeltaSeconds)
{
    Super::Tick(DeltaSeconds);
    ++Ticks;
    Journal.push_back(GetName() + ":Tick");
}

void AWorldTestActor::EndPlay(EEndPlayReason::Type Reason)
{
    // The reason is logged as its enum number, so a reason of value 1 gives "Name:EndPlay1".
    Journal.push_back(GetName() + ":EndPlay" + std::to_string(static_cast<int>(Reason)));
    Super::EndPlay(Reason);
}

void AWorldTestActor::Destroyed()
{
    Journal.push_back(GetName() + ":Destroyed");
}

void UWorldTestComponent::TickComponent(float DeltaTime)
{
    Super::TickComponent(DeltaTime);
    AWorldTestActor::Journal.push_back(GetOwner()->GetName() + "." + GetName() + ":Tick");
}

FWorldTestDir::FWorldTestDir()
{
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name keep parallel runs apart; outside a running test the name is "x".
    // Two objects in one test get the same path, and the second constructor empties the first
    // one's folder.
    Root = std::filesystem::temp_directory_path() /
           ("quarn-world-" + std::to_string(::getpid()) + "-" + (Info ? Info->name() : "x"));
    std::filesystem::remove_all(Root);
    std::filesystem::create_directories(Root);
}

FWorldTestDir::~FWorldTestDir()
{
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code Ignored;
    std::filesystem::remove_all(Root, Ignored);
}

void FWorldTestDir::Write(const std::filesystem::path& Relative, const FString& Text) const
{
    const std::filesystem::path File = Root / Relative;
    std::filesystem::create_directories(File.parent_path());
    std::ofstream(File, std::ios::binary) << Text;
}
