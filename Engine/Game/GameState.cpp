/*
 * Keeps clients in step with the server's world clock. The authority stamps its world time into a
 * replicated property as it starts and then from Tick; a client turns each arriving stamp into an
 * offset, which GetServerWorldTimeSeconds adds to the local clock. A file-wide list, joined in
 * PostInitializeComponents and left in EndPlay or BeginDestroy, serves FindGameState.
 */
#include "Game/GameState.h"

#include "World/World.h"

#include <algorithm>
#include <vector>

QUARN_IMPLEMENT_CLASS(AGameStateBase, "EngineGame");

namespace
{
// The game states alive now, in the order they were made: a world has one, so the
// lookup stays a scan of a very short list instead of a walk over the world's actors.
std::vector<AGameStateBase*>& LiveGameStates()
{
    static std::vector<AGameStateBase*> States;
    return States;
}

// Does nothing when State is not listed, so EndPlay and BeginDestroy can both call it for one
// state.
void Forget(AGameStateBase* State)
{
    std::vector<AGameStateBase*>& States = LiveGameStates();
    States.erase(std::remove(States.begin(), States.end(), State), States.end());
}
} // namespace

void AGameStateBase::RegisterReflection(TClassBuilder<AGameStateBase>& B)
{
    B.Property("ReplicatedWorldTimeSeconds", &AGameStateBase::ReplicatedWorldTimeSeconds, CPF_None,
               "OnRep_ReplicatedWorldTimeSeconds");
    B.Property("ServerWorldTimeSecondsUpdateFrequency", &AGameStateBase::ServerWorldTimeSecondsUpdateFrequency,
               CPF_Edit);
    B.Function("OnRep_ReplicatedWorldTimeSeconds", &AGameStateBase::OnRep_ReplicatedWorldTimeSeconds, FUNC_None);
    B.Function("GetServerWorldTimeSeconds", &AGameStateBase::GetServerWorldTimeSeconds, FUNC_Callable | FUNC_Pure);
}

AGameStateBase::AGameStateBase()
{
    PrimaryActorTick.bCanEverTick = true;
    bReplicates = true;
    bAlwaysRelevant = true;
    NetUpdateFrequency = 10.0f;
}

double AGameStateBase::GetServerWorldTimeSeconds() const
{
    const UWorld* World = GetWorld();
    if (!World)
    {
        return 0.0;
    }
    // With a local clock of 12.0 and a delta of 30.5, a client reads 42.5.
    return World->GetTimeSeconds() + (HasAuthority() ? 0.0 : ServerWorldTimeSecondsDelta);
}

void AGameStateBase::PostInitializeComponents()
{
    Super::PostInitializeComponents();
    if (GetWorld())
    {
        LiveGameStates().push_back(this);
    }
    if (HasAuthority())
    {
        UpdateServerTimeSeconds();
    }
}

void AGameStateBase::Tick(float DeltaSeconds)
{
    Super::Tick(DeltaSeconds);
    if (!HasAuthority())
    {
        return;
    }
    SinceServerTimeUpdate += DeltaSeconds;
    // The timer restarts from zero without carrying the excess: with 0.04 s frames and an interval
    // of 0.1, the update comes on every third frame, at 0.12.
    if (SinceServerTimeUpdate >= ServerWorldTimeSecondsUpdateFrequency)
    {
        UpdateServerTimeSeconds();
    }
}

void AGameStateBase::EndPlay(EEndPlayReason::Type EndPlayReason)
{
    Forget(this);
    Super::EndPlay(EndPlayReason);
}

void AGameStateBase::BeginDestroy()
{
    // A state destroyed without EndPlay would otherwise leave a dangling pointer in the list.
    Forget(this);
    Super::BeginDestroy();
}

void AGameStateBase::OnRep_ReplicatedWorldTimeSeconds()
{
    if (const UWorld* World = GetWorld())
    {
        ServerWorldTimeSecondsDelta = ReplicatedWorldTimeSeconds - World->GetTimeSeconds();
    }
}

void AGameStateBase::UpdateServerTimeSeconds()
{
    SinceServerTimeUpdate = 0.0f;
    if (const UWorld* World = GetWorld())
    {
        ReplicatedWorldTimeSeconds = World->GetTimeSeconds();
    }
}

AGameStateBase* FindGameState(const UWorld* World)
{
    if (!World)
    {
        return nullptr;
    }
    for (AGameStateBase* State : LiveGameStates())
    {
        // A state marked for destruction is skipped even while it is still listed.
        if (State->GetWorld() == World && !State->IsPendingKillPending())
        {
            return State;
        }
    }
    return nullptr;
}
