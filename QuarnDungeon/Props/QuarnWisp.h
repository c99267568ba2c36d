#pragma once

// A floating light that wanders near its home, chases the nearest player it can see
// along the navigation mesh, throws players back on contact and is dispelled by a
// lantern flash. Every decision and move is the server's: clients get the position by
// movement replication and bChasing / bDispelled by property replication, whose
// notifications replay the sounds and the look. Only the bob and spin of the mesh run
// on every machine.

#include "Core/Color.h"
#include "Core/Vector.h"
#include "World/Actor.h"
#include "World/LightComponent.h"
#include "World/PrimitiveComponent.h"

#include <functional>
#include <vector>

class USoundBase;

class AQuarnWisp : public AActor
{
    QUARN_CLASS(AQuarnWisp, AActor)
public:
    static void RegisterReflection(TClassBuilder<AQuarnWisp>& Builder);

    AQuarnWisp();

    USphereComponent* Collision = nullptr; // root, radius 40
    UStaticMeshComponent* Mesh = nullptr;  // on Collision, bobs and spins
    UPointLightComponent* Glow = nullptr;  // on Collision
    float Speed = 230.0f;                  // chase speed; wandering flies at 0.45 of it
    float SightRange = 1300.0f;
    float HoverHeight = 130.0f;            // above the navigation mesh
    USoundBase* AlertSound = nullptr;      // when it starts chasing
    USoundBase* DispelSound = nullptr;     // when it is dispelled

    FVector HomeLocation = FVector::ZeroVector; // where it started, after the hover lift
    std::vector<FVector> PathPoints;             // still to fly through, nearest first
    float SightTimer = 0.0f;                     // to the next sight update
    float BobTime = 0.0f;                        // bob and spin clock
    float KnockCooldown = 0.0f;                  // before it can throw players again

    // Where the wander points and the bob phase come from: values 0 to 32767 of any
    // uniform source (the process's own generator unless set; nothing needs them to be
    // reproducible). Not reflected.
    std::function<int32()> RandomSource;

    static constexpr float WanderShare = 0.45f;
    static constexpr float ChaseReplanSeconds = 0.4f;
    static constexpr float IdleReplanSeconds = 1.6f;
    static constexpr float KnockRadius = 110.0f;
    static constexpr float KnockCooldownSeconds = 1.5f;
    static constexpr float DispelGlowIntensity = 20000.0f;
    static FLinearColor IdleColor() { return FLinearColor(0.35f, 0.9f, 1.0f); }
    static FLinearColor ChaseColor() { return FLinearColor(0.6f, 0.4f, 1.0f); }

    bool IsChasing() const { return bChasing; }
    bool IsDispelled() const { return bDispelled; }

    // Authority only, once: the flash, the sound, and gone 1 s later on every machine.
    // A dispelled wisp no longer senses, moves or throws.
    void Dispel();

    // Picks the nearest visible player pawn within SightRange and plans the flight
    // toward it, or toward a wander point near home.
    void UpdateSight();

    void BeginPlay() override;
    void Tick(float DeltaSeconds) override;

protected:
    bool bChasing = false;   // replicated, OnRep_Chasing
    bool bDispelled = false; // replicated, OnRep_Dispelled

    void OnRep_Chasing();
    void OnRep_Dispelled();

private:
    int32 DrawRandom();
    void ApplyChaseLook(bool bPlayAlert);
    void ApplyDispelLook();
    void FollowPath(float DeltaSeconds);
    void KnockBackPlayers();
};
