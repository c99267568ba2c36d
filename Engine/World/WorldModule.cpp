/*
 * Calls the StaticClass function of each of the engine's world classes once, from components,
 * assets and actors to levels, navigation and animation. The calls are made for their effect
 * alone, since the returned class objects are dropped.
 */
#include "World/WorldModule.h"

#include "World/Animation.h"
#include "World/Audio.h"
#include "World/LevelStreaming.h"
#include "World/LightComponent.h"
#include "World/NavigationSystem.h"
#include "World/PrimitiveComponent.h"
#include "World/SceneLighting.h"
#include "World/StaticMesh.h"
#include "World/Texture.h"
#include "World/World.h"

void RegisterEngineWorldClasses()
{
    // The list holds pointers to static functions, so the loop body is the same for every class
    // and no object of any of them is created. Each entry must be a function without parameters
    // that returns UClass*, or the list won't compile. The calls run in the order written. Nothing
    // gathers classes automatically here: a new class is covered by this function only once its
    // StaticClass is added to the list and its header is included above.
    for (UClass* (*Get)() : {&UActorComponent::StaticClass, &USceneComponent::StaticClass,
                             &UPrimitiveComponent::StaticClass, &UStaticMeshComponent::StaticClass,
                             &UInstancedStaticMeshComponent::StaticClass,
                             &UHierarchicalInstancedStaticMeshComponent::StaticClass, &UShapeComponent::StaticClass,
                             &USphereComponent::StaticClass, &UBoxComponent::StaticClass,
                             &UCapsuleComponent::StaticClass, &ULineBatchComponent::StaticClass,
                             &USkeletalMeshComponent::StaticClass, &ULightComponent::StaticClass,
                             &UPointLightComponent::StaticClass, &UDirectionalLightComponent::StaticClass,
                             &UAudioComponent::StaticClass, &USoundBase::StaticClass, &USoundWave::StaticClass,
                             &UMaterialInterface::StaticClass, &UMaterial::StaticClass,
                             &UMaterialInstanceDynamic::StaticClass, &UStaticMesh::StaticClass,
                             &USkeletalMesh::StaticClass, &UTexture2D::StaticClass, &AActor::StaticClass, &APointLight::StaticClass,
                             &ADirectionalLight::StaticClass, &ULevel::StaticClass, &UWorld::StaticClass,
                             &ULevelStreaming::StaticClass, &ULevelStreamingDynamic::StaticClass,
                             &UNavigationSystemBase::StaticClass, &UNavigationSystemV1::StaticClass,
                             &UNavigationPath::StaticClass, &UBrushComponent::StaticClass, &AVolume::StaticClass,
                             &ANavMeshBoundsVolume::StaticClass, &UExponentialHeightFogComponent::StaticClass,
                             &AExponentialHeightFog::StaticClass, &USkyLightComponent::StaticClass, &ASkyLight::StaticClass,
                             &APostProcessVolume::StaticClass, &UAnimationAsset::StaticClass,
                             &UAnimSequence::StaticClass, &UBlendSpace1D::StaticClass, &UAnimInstance::StaticClass,
                             &UAnimSingleNodeInstance::StaticClass})
    {
        Get();
    }
}
