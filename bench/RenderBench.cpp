// Frame cost of instanced geometry: N lit boxes in one instanced draw at 1280 x 720,
// offscreen (EGL, no display), waiting for the GPU each frame.
#include "Render/Renderer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace
{
void BM_InstancedBoxes(benchmark::State& State)
{
    FFontLibrary Fonts;
    FRendererSettings Settings;
    Settings.Width = 1280;
    Settings.Height = 720;
    FString Error;
    const std::unique_ptr<FRenderer> Renderer = FRenderer::Create(Settings, Fonts, Error);
    if (!Renderer)
    {
        State.SkipWithError(Error.c_str());
        return;
    }

    // A square field of 100 cm boxes on a 400 cm grid, seen from above at an angle, with
    // a handful of lamps: roughly what an overview of a built floor asks for.
    const int32 Count = int32(State.range(0));
    const int32 Side = int32(std::ceil(std::sqrt(double(Count))));
    auto Box = std::make_shared<FRenderMesh>();
    Box->AddBox(FVector(0, 0, 50), FVector(50), 0);
    auto Instances = std::make_shared<FRenderInstanceBuffer>();
    Instances->Reserve(Count);
    for (int32 Index = 0; Index < Count; ++Index)
    {
        const float X = float(Index % Side) * 400.0f;
        const float Y = float(Index / Side) * 400.0f;
        Instances->Add(FTransform(FRotator(0, float(Index % 4) * 90.0f, 0), FVector(X, Y, 0)),
                       FLinearColor(0.6f + 0.1f * float(Index % 3), 0.6f, 0.55f));
    }
    FRenderScene Scene;
    FRenderMeshDraw Draw;
    Draw.Mesh = Box;
    Draw.Instances = Instances;
    Draw.Materials = {FRenderMaterial{FLinearColor(0.7f, 0.7f, 0.7f, 1), FLinearColor::Black}};
    Scene.Meshes.push_back(Draw);
    const float Extent = float(Side) * 400.0f;
    for (int32 Lamp = 0; Lamp < 8; ++Lamp)
    {
        FRenderPointLight Light;
        Light.Location = FVector(Extent * (0.1f + 0.1f * float(Lamp)), Extent * 0.5f, 250.0f);
        Light.Intensity = 5000.0f;
        Light.AttenuationRadius = 950.0f;
        Scene.PointLights.push_back(Light);
    }
    Scene.SkyLight.Intensity = 0.05f;
    FRenderDirectionalLight Sun;
    Sun.Direction = FRotator(-38, 140, 0).Vector();
    Sun.Intensity = 0.9f;
    Scene.DirectionalLights.push_back(Sun);
    const FVector Center(Extent * 0.5f, Extent * 0.5f, 0.0f);
    Scene.View.Rotation = FRotator(-46, 50, 0);
    Scene.View.Location = Center - Scene.View.Rotation.Vector() * (0.74f * Extent + 800.0f);
    Scene.View.FOVDegrees = 72.0f;

    // The first frame uploads the instance list.
    Renderer->RenderFrame(Scene, nullptr);
    Renderer->Finish();
    for (auto _ : State)
    {
        Renderer->RenderFrame(Scene, nullptr);
        Renderer->Finish();
    }
    State.counters["boxes"] = double(Count);
    State.SetLabel(Renderer->GetDeviceName());
}
BENCHMARK(BM_InstancedBoxes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // No display needed, no sound device wanted.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
