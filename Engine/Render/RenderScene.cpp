/*
 * Chooses the point lights for a frame. GatherVisiblePointLights drops lights that cannot
 * contribute, dims the rest through GetLightDistanceFade, and cuts the list to the limit by
 * closeness.
 */
#include "Render/RenderScene.h"

#include <algorithm>
#include <cmath>

float GetLightDistanceFade(float MaxDrawDistance, float FadeRange, float Distance)
{
    // Written as a negated comparison so that NaN also counts as no draw distance.
    if (!(MaxDrawDistance > 0.0f))
    {
        return 1.0f;
    }
    if (!(FadeRange > 0.0f))
    {
        return Distance < MaxDrawDistance ? 1.0f : 0.0f;
    }
    // With MaxDrawDistance 3000 and FadeRange 1000, a camera at 2500 gets 0.5, and one at 2000 or
    // nearer gets 1.
    return std::clamp((MaxDrawDistance - Distance) / FadeRange, 0.0f, 1.0f);
}

std::vector<FVisiblePointLight> GatherVisiblePointLights(const FRenderScene& Scene, const FSceneViewMatrices& View,
                                                         int32 MaxLights)
{
    struct FCandidate
    {
        FVisiblePointLight Light;
        float Closeness = 0.0f; // distance from the camera to the sphere
    };
    std::vector<FCandidate> Candidates;
    const FVector& Eye = View.GetViewLocation();
    for (size_t Index = 0; Index < Scene.PointLights.size(); ++Index)
    {
        const FRenderPointLight& Light = Scene.PointLights[Index];
        const FVector& P = Light.Location;
        // Bad numbers are dropped here so that they reach neither the sort nor the shader.
        if (Light.bHidden || !(Light.Intensity > 0.0f) || !std::isfinite(Light.Intensity) ||
            !(Light.AttenuationRadius > 0.0f) || !std::isfinite(Light.AttenuationRadius) || !std::isfinite(P.X) ||
            !std::isfinite(P.Y) || !std::isfinite(P.Z))
        {
            continue;
        }
        const float Distance = FVector::Dist(Eye, P);
        const float Fade = GetLightDistanceFade(Light.MaxDrawDistance, Light.MaxDrawDistanceFadeRange, Distance);
        if (!(Fade > 0.0f) || !View.IsSphereVisible(P, Light.AttenuationRadius))
        {
            continue;
        }
        FCandidate Candidate;
        Candidate.Light.SceneIndex = int32(Index);
        Candidate.Light.Location = P;
        Candidate.Light.Color = Light.Color;
        Candidate.Light.Intensity = Light.Intensity * Fade;
        Candidate.Light.Radius = Light.AttenuationRadius;
        // Zero for any sphere the camera is inside, so such lights tie and the stable sort keeps
        // the earliest in the scene.
        Candidate.Closeness = std::max(Distance - Light.AttenuationRadius, 0.0f);
        Candidates.push_back(Candidate);
    }

    // A negative limit counts as 0, which would otherwise become a huge size.
    const size_t Keep = size_t(std::max(MaxLights, 0));
    if (Candidates.size() > Keep)
    {
        std::stable_sort(Candidates.begin(), Candidates.end(),
                         [](const FCandidate& A, const FCandidate& B) { return A.Closeness < B.Closeness; });
        Candidates.resize(Keep);
        // Restores scene order after the cut; indices are unique, so a plain sort is enough.
        std::sort(Candidates.begin(), Candidates.end(), [](const FCandidate& A, const FCandidate& B) {
            return A.Light.SceneIndex < B.Light.SceneIndex;
        });
    }

    std::vector<FVisiblePointLight> Out;
    Out.reserve(Candidates.size());
    for (const FCandidate& Candidate : Candidates)
    {
        Out.push_back(Candidate.Light);
    }
    return Out;
}
