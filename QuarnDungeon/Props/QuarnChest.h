#pragma once

// AQuarnChest: a treasure chest, opened once through the use interface on the server.
// Clients learn of it through bOpen; every machine animates the lid and the glow.

#include "Core/Text.h"
#include "Props/QuarnInteractable.h"
#include "World/Actor.h"

class APawn;
class UPointLightComponent;
class USoundBase;
class UStaticMeshComponent;

class AQuarnChest : public AActor, public IQuarnInteractable
{
    QUARN_CLASS(AQuarnChest, AActor)
public:
    static void RegisterReflection(TClassBuilder<AQuarnChest>& Builder);

    AQuarnChest();

    UStaticMeshComponent* Body = nullptr; // root
    UStaticMeshComponent* Lid = nullptr;  // its pivot is the hinge
    UPointLightComponent* Glow = nullptr; // driven by the tick
    USoundBase* OpenSound = nullptr;
    float LidOpenPitch = 100.0f; // degrees, fully open

    bool bOpen = false; // replicated; never returns to false

    float LidOpenness = 0.0f; // 0 .. 1; not reflected

    FText GetInteractPrompt(APawn* User) const override;
    void Interact(APawn* User) override;

    void BeginPlay() override;
    void Tick(float DeltaSeconds) override;

protected:
    void OnRep_Open();
    void PlayOpenSound() const;
};
