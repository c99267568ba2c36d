// The harness's screenshots and the scene look of its overview pictures.

#include "QuarnDemo/Harness/QuarnShotSubsystem.h"

#include "Core/CommandLine.h"
#include "Core/FileHelper.h"
#include "Game/GameViewport.h"
#include "Object/ObjectLog.h"
#include "Object/SaveGame.h"
#include "World/LightComponent.h"
#include "World/SceneLighting.h"
#include "World/World.h"

#include <string_view>

namespace
{
constexpr int32 DefaultShotWidth = 1920;

// Whether a path relative to the screenshot folder stays inside it: not absolute, and
// no ".." among its folders. The last segment is the file's own name, which always ends
// in ".png", so it can never be "..". A backslash counts as a separator too, so a
// prefix written for another system cannot climb out either.
bool StaysInsideFolder(std::string_view Relative)
{
    if (!Relative.empty() && (Relative.front() == '/' || Relative.front() == '\\'))
    {
        return false;
    }
    std::size_t Start = 0;
    for (std::size_t I = 0; I < Relative.size(); ++I)
    {
        if (Relative[I] == '/' || Relative[I] == '\\')
        {
            if (Relative.substr(Start, I - Start) == "..")
            {
                return false;
            }
            Start = I + 1;
        }
    }
    return true;
}
} // namespace

bool UQuarnShotSubsystem::TakeShot(const FString& Name)
{
    const FString Folder = FPaths::Combine(GetSavedDir(), "Screenshots");
    // The prefix is a further path segment; the name is glued to it as plain text.
    const FString Relative = ShotPrefix + Name + ".png";
    if (!StaysInsideFolder(Relative))
    {
        LogObjectError("Shot refused: -ShotPrefix=\"" + ShotPrefix + "\" leads out of " + Folder + ", " + Name +
                       " not taken");
        return false;
    }
    const FString Path = Folder + "/" + Relative;

    // Read for every shot, like the result file's option.
    int32 Width = DefaultShotWidth;
    FCommandLine::GetInt("-ShotWidth=", Width);
    // In 64 bits: any width the option can hold keeps a true 16:9 height.
    const int32 Height = static_cast<int32>(static_cast<int64>(Width) * 9 / 16);

    FHighResScreenshotConfig& Config = GetHighResScreenshotConfig();
    Config.SetResolution(Width, Height, 1.0f);
    Config.SetFilename(Path);
    Config.SetMaskEnabled(false);
    Config.SetHDRCapture(false);

    const UWorld* World = GetWorld();
    if (FViewport* Viewport = GetGameViewport(World))
    {
        return Viewport->TakeHighResScreenShot();
    }
    // Nothing renders this world: the engine says so in its log and the run goes on.
    return FScreenshotRequest::RequestScreenshot(Path, true, false);
}

void UQuarnShotSubsystem::SetOverviewLighting(bool bOn)
{
    UWorld* World = GetWorld();
    if (!World)
    {
        return;
    }
    // The first call saves the scene's own values, whichever way it turns; with several
    // fog actors or sky lights the last one met is the one remembered.
    for (TActorIterator<AExponentialHeightFog> It(World); It; ++It)
    {
        UExponentialHeightFogComponent* Fog = It->GetComponent();
        if (!Fog)
        {
            continue;
        }
        if (!bLightingSaved)
        {
            SavedFogColor = Fog->FogInscatteringColor;
            SavedFogDensity = Fog->FogDensity;
        }
        Fog->SetFogInscatteringColor(bOn ? FLinearColor(0.002f, 0.002f, 0.003f, 1.0f) : SavedFogColor);
        Fog->SetFogDensity(bOn ? 0.001f : SavedFogDensity);
    }
    for (TActorIterator<ASkyLight> It(World); It; ++It)
    {
        USkyLightComponent* Sky = It->GetLightComponent();
        if (!Sky)
        {
            continue;
        }
        if (!bLightingSaved)
        {
            SavedSkyIntensity = Sky->Intensity;
        }
        Sky->SetIntensity(bOn ? 0.04f : SavedSkyIntensity);
    }
    bLightingSaved = true;

    if (bOn && (!IsValid(OverviewLight) || OverviewLight->IsPendingKillPending()))
    {
        OverviewLight = World->SpawnActor<ADirectionalLight>(ADirectionalLight::StaticClass(), FVector::ZeroVector,
                                                             FRotator(-38.0f, 140.0f, 0.0f));
        if (OverviewLight && OverviewLight->DirectionalLightComponent)
        {
            UDirectionalLightComponent* Light = OverviewLight->DirectionalLightComponent;
            Light->SetMobility(EComponentMobility::Movable);
            Light->SetIntensity(0.9f);
            Light->SetLightColor(FLinearColor(1.0f, 0.7f, 0.45f, 1.0f), true);
        }
    }
    if (IsValid(OverviewLight) && OverviewLight->DirectionalLightComponent)
    {
        OverviewLight->DirectionalLightComponent->SetVisibility(bOn, true);
    }
}

void UQuarnShotSubsystem::SetPostProcessOverride(float ExposureBias)
{
    UWorld* World = GetWorld();
    if (!World)
    {
        return;
    }
    // The override stays on for the rest of the run, even at bias 0.
    for (TActorIterator<APostProcessVolume> It(World); It; ++It)
    {
        It->Settings.bOverride_AutoExposureBias = true;
        It->Settings.AutoExposureBias = ExposureBias;
    }
}
