// The view-checks mode ("-QuarnViewChecks"): the cut-away and exploded views as a
// player drives them with the example character's keys. With the overview on every
// ceiling must be hidden and nothing may stand visible above the cut, also after the
// rebuilds the reroll, theme, layout and floor keys start; the overview turned off
// while a dungeon builds must bring every ceiling back; an exploded view lifts floors
// by whole multiples of its gap; a reroll keeps the full map open.

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Core/Format.h"
#include "Example/QuarnExampleCharacter.h"
#include "Example/QuarnExampleHUD.h"
#include "Game/Camera.h"
#include "Props/QuarnDoor.h"
#include "Props/QuarnRoomActor.h"
#include "World/PrimitiveComponent.h"
#include "World/QuarnDungeon.h"
#include "World/World.h"

#include <cmath>
#include <vector>

namespace
{
constexpr float ViewTimeLimit = 400.0f;
// Used by the exploded view, so that lifted floors can be told from misplaced ones.
constexpr float ExplodedGap = 900.0f;

// Reroll, next theme, next layout (twice), next floor count, next layout, next floor
// count, next layout, reroll: every kind of rebuild, some back to back.
const std::vector<FKey>& GetViewCheckKeys()
{
    // Made on first use, after the keys' own static initialisation.
    static const std::vector<FKey> Keys = {EKeys::R, EKeys::T, EKeys::G, EKeys::G, EKeys::N,
                                           EKeys::G, EKeys::N, EKeys::G, EKeys::R};
    return Keys;
}

std::vector<UHierarchicalInstancedStaticMeshComponent*> GetInstancers(const AQuarnDungeon& Dungeon)
{
    std::vector<UHierarchicalInstancedStaticMeshComponent*> Instancers;
    Dungeon.GetComponents(Instancers); // leaves out components being destroyed
    return Instancers;
}

bool IsExampleHudMapOpen(const APlayerController* Controller)
{
    const AQuarnExampleHUD* Hud = Controller ? Cast<AQuarnExampleHUD>(Controller->GetHUD()) : nullptr;
    return Hud && Hud->bMapOpen;
}

// The dungeon's instancers off their base height, empty ones included.
int32 CountLifted(const AQuarnDungeon& Dungeon)
{
    int32 Lifted = 0;
    for (const UHierarchicalInstancedStaticMeshComponent* Instancer : GetInstancers(Dungeon))
    {
        if (Instancer->GetRelativeLocation().Z != 0.0f)
        {
            ++Lifted;
        }
    }
    return Lifted;
}
} // namespace

void UQuarnShotSubsystem::CountVisibleCeilings(const AQuarnDungeon* Dungeon, const UWorld* World, int32& OutCeilings,
                                               int32& OutVisible)
{
    OutCeilings = 0;
    OutVisible = 0;
    if (Dungeon)
    {
        for (const UHierarchicalInstancedStaticMeshComponent* Instancer : GetInstancers(*Dungeon))
        {
            const int32 Instances = Instancer->GetInstanceCount();
            if (Instances <= 0 || !Dungeon->IsCeilingMesh(Instancer->GetStaticMesh()))
            {
                continue;
            }
            OutCeilings += Instances;
            if (Instancer->IsVisible())
            {
                OutVisible += Instances;
            }
        }
    }
    // Room actors of any owner: a shell's ceiling is a ceiling wherever it came from.
    for (TActorIterator<AQuarnRoomActor> It(World); It; ++It)
    {
        std::vector<USceneComponent*> Parts;
        It->GetComponents(Parts);
        for (const USceneComponent* Part : Parts)
        {
            if (Part->ComponentHasTag(FName("QuarnCeiling")))
            {
                ++OutCeilings;
                if (Part->IsVisible())
                {
                    ++OutVisible;
                }
            }
        }
    }
}

int32 UQuarnShotSubsystem::CountCeilingsAboveCut(const AQuarnDungeon* Dungeon, const UWorld* World, int32 Floor)
{
    if (!Dungeon)
    {
        return 0;
    }
    // One unit below the next floor's level; with no cut (-1), one below the dungeon's
    // base, so everything visible counts.
    const float Base = Dungeon->GetActorLocation().Z;
    const float Cut = static_cast<float>(Floor + 1) * Dungeon->GetFloorHeight() + Base - 1.0f;

    int32 Above = 0;
    for (const UHierarchicalInstancedStaticMeshComponent* Instancer : GetInstancers(*Dungeon))
    {
        if (!Instancer->IsVisible() || Instancer->GetInstanceCount() <= 0 ||
            Dungeon->IsCeilingMesh(Instancer->GetStaticMesh()))
        {
            continue;
        }
        for (int32 I = 0; I < Instancer->GetInstanceCount(); ++I)
        {
            FTransform Transform;
            if (Instancer->GetInstanceTransform(I, Transform, true) && Transform.GetLocation().Z >= Cut)
            {
                ++Above;
            }
        }
    }
    // Actors stand on the floor's level, 1 above the cut; a little more keeps a prop
    // resting on the cut floor from counting.
    for (TActorIterator<AActor> It(World); It; ++It)
    {
        // An actor without a root stands nowhere.
        const AActor* Actor = *It;
        const USceneComponent* ActorRoot = Actor->GetRootComponent();
        if (ActorRoot && Actor->GetOwner() == Dungeon && !Actor->IsHidden() && !Actor->IsA<ACameraActor>() &&
            ActorRoot->GetComponentLocation().Z >= Cut + 2.0f)
        {
            ++Above;
        }
    }
    return Above;
}

void UQuarnShotSubsystem::CheckOverviewCeilings(const FString& Name)
{
    const FQuarnHarnessFrame Frame = LookUpFrame();
    int32 Ceilings = 0;
    int32 Visible = 0;
    CountVisibleCeilings(Frame.Dungeon, Frame.World, Ceilings, Visible);
    const int32 Cut = Frame.Dungeon ? Frame.Dungeon->HideAboveFloor : -1;
    const int32 Above = CountCeilingsAboveCut(Frame.Dungeon, Frame.World, Cut);
    ReportCheck("overview_" + Name, Ceilings >= 1 && Visible == 0 && Above == 0,
                Printf("ceilings=%d visible=%d above_cut=%d cut=%d %s", Ceilings, Visible, Above, Cut,
                       DescribeDungeon(Frame.Dungeon).c_str()));
}

bool UQuarnShotSubsystem::TickViewChecks(float DeltaTime)
{
    Elapsed += DeltaTime;
    StepTime += DeltaTime;
    const FQuarnHarnessFrame Frame = LookUpFrame();
    AQuarnDungeon* Dungeon = Frame.Dungeon;
    APlayerController* Controller = Frame.Controller;
    AQuarnExampleCharacter* Character = Cast<AQuarnExampleCharacter>(Frame.Pawn);

    if (Elapsed > ViewTimeLimit)
    {
        ReportCheck("view_timeout", false, Printf("step %d", Step));
        FinishHarness();
        return false;
    }
    if (!Dungeon || !Character || !Controller)
    {
        return true;
    }
    BindHarnessBuilt(Dungeon);
    ReleaseHeldKeys(Controller); // the key tapped last tick goes up now

    const std::vector<FKey>& Keys = GetViewCheckKeys();
    const bool bBuilt = Dungeon->IsBuilt();
    // A rebuild is over once OnDungeonBuilt came after the tap that started it.
    const bool bRebuilt = BuiltCount > ExpectedBuiltCount && bBuilt && StepTime > 0.3f;
    const auto TapRebuild = [this, Controller](const FKey& Key)
    {
        ExpectedBuiltCount = BuiltCount;
        TapKey(Controller, Key);
    };

    if (Step >= 2 && Step < 20)
    {
        const int32 K = (Step - 2) / 2;
        if (Step % 2 == 0)
        {
            if (StepTime <= 0.3f)
            {
                return true;
            }
            TapRebuild(Keys[K]);
        }
        else
        {
            if (!bRebuilt)
            {
                return true;
            }
            CheckOverviewCeilings(Printf("after_%s_%d", Keys[K].ToString().c_str(), K));
        }
        ++Step;
        StepTime = 0.0f;
        return true;
    }

    switch (Step)
    {
    case 0:
        if (!bBuilt || StepTime <= 2.0f)
        {
            return true;
        }
        ExpectedBuiltCount = BuiltCount;
        TapKey(Controller, EKeys::Tab); // overview on
        break;
    case 1:
        if (StepTime <= 0.5f)
        {
            return true;
        }
        CheckOverviewCeilings("on");
        break;
    case 20:
        TapRebuild(EKeys::R);
        break;
    case 21:
        TapKey(Controller, EKeys::Tab); // overview off while the new dungeon builds
        break;
    case 22:
    {
        if (!bRebuilt)
        {
            return true;
        }
        int32 Ceilings = 0;
        int32 Visible = 0;
        CountVisibleCeilings(Dungeon, Frame.World, Ceilings, Visible);
        ReportCheck("overview_off_during_build", !Character->bOverview && Ceilings > 0 && Visible == Ceilings,
                    Printf("ceilings=%d visible=%d", Ceilings, Visible));
        TapRebuild(EKeys::R);
        break;
    }
    case 23:
        TapKey(Controller, EKeys::Tab); // overview on while building
        break;
    case 24:
        if (!bRebuilt)
        {
            return true;
        }
        CheckOverviewCeilings("on_during_build");
        TapKey(Controller, EKeys::Tab); // overview off
        break;
    case 25:
        if (StepTime <= 0.3f)
        {
            return true;
        }
        // The exploded view wants floors to lift.
        if (Dungeon->Settings.Floors < 2)
        {
            TapRebuild(EKeys::N);
        }
        break;
    case 26:
        if (!bBuilt || StepTime <= 3.0f)
        {
            return true;
        }
        Dungeon->SetExplodedView(ExplodedGap);
        TapRebuild(EKeys::M); // full map open
        break;
    case 27:
        if (StepTime <= 0.3f)
        {
            return true;
        }
        bSavedMapOpen = IsExampleHudMapOpen(Controller);
        TapRebuild(EKeys::R);
        break;
    case 28:
    {
        if (!bRebuilt)
        {
            return true;
        }
        int32 Lifted = 0;
        int32 Wrong = 0;
        for (const UHierarchicalInstancedStaticMeshComponent* Instancer : GetInstancers(*Dungeon))
        {
            const float Z = Instancer->GetRelativeLocation().Z;
            if (Instancer->GetInstanceCount() <= 0 || Z == 0.0f)
            {
                continue;
            }
            ++Lifted;
            if (std::fmod(Z, ExplodedGap) != 0.0f)
            {
                ++Wrong;
            }
        }
        const float Base = Dungeon->GetActorLocation().Z;
        int32 Doors = 0;
        for (TActorIterator<AQuarnDoor> It(Frame.World); It; ++It)
        {
            if (It->GetOwner() == Dungeon && It->GetActorLocation().Z > Base + Dungeon->GetFloorHeight() + 1.0f)
            {
                ++Doors;
            }
        }
        const int32 Floors = Dungeon->Layout.Floors;
        ReportCheck("exploded_after_reroll", Floors <= 1 || (Lifted > 0 && Wrong == 0),
                    Printf("lifted=%d wrong=%d doors=%d floors=%d", Lifted, Wrong, Doors, Floors));
        const bool bOpen = IsExampleHudMapOpen(Controller);
        ReportCheck("big_map_stays_open", bSavedMapOpen && bOpen == bSavedMapOpen, Printf("open=%d", bOpen ? 1 : 0));
        Dungeon->SetExplodedView(0.0f);
        TapKey(Controller, EKeys::M); // map closed
        break;
    }
    default:
    {
        if (StepTime <= 0.3f)
        {
            return true;
        }
        const int32 Lifted = CountLifted(*Dungeon);
        ReportCheck("exploded_reset", Lifted == 0, Printf("lifted=%d", Lifted));
        FinishHarness();
        return false;
    }
    }
    ++Step;
    StepTime = 0.0f;
    return true;
}
