#pragma once

// The collision scene: static and movable bodies, each a set of boxes, spheres and
// capsules or a triangle mesh, with the caller's user handle, a collision profile and
// an enabled flag; line traces, shape sweeps and overlap queries against them; and
// begin/end overlap events between bodies that ask for them. Bullet does the
// broadphase and the narrowphase; nothing of Bullet shows here. Game thread only.

#include "Core/Box.h"
#include "Core/CoreTypes.h"
#include "Core/Quat.h"
#include "Core/Transform.h"
#include "Core/ValueRecord.h"
#include "Core/Vector.h"
#include "Physics/CollisionTypes.h"

#include <memory>
#include <vector>

// A triangle mesh in its body's frame: three indices per triangle. Meshes are shared
// between bodies (instances of one mesh), so bodies hold them by shared pointer.
struct FCollisionMeshFields
{
    std::vector<FVector> Vertices;
    std::vector<int32> Indices;
};
struct FCollisionMesh : TValueRecord<FCollisionMeshFields>
{
    // At least one triangle, indices in range, every vertex finite.
    bool IsValid() const;
};

// One primitive of a body, placed in the body's frame (rotation and translation; the
// element's scale is not used).
struct FBodyElement
{
    FCollisionShape Shape;
    FTransform LocalTransform;
};

// A body's geometry: primitives (a door frame is three boxes), or a triangle mesh, or
// both.
struct FBodyGeometryFields
{
    std::vector<FBodyElement> Elements;
    std::shared_ptr<const FCollisionMesh> Mesh;
};
struct FBodyGeometry : TValueRecord<FBodyGeometryFields>
{
    static FBodyGeometry Box(const FVector& HalfExtent);
    static FBodyGeometry Sphere(float Radius);
    static FBodyGeometry Capsule(float Radius, float HalfHeight);
    static FBodyGeometry TriangleMesh(std::shared_ptr<const FCollisionMesh> InMesh);

    FBodyGeometry& Add(const FCollisionShape& Shape, const FTransform& Local = FTransform::Identity);

    // At least one element or a mesh; boxes, spheres and capsules with sizes above 0
    // (a line is no element); a valid mesh when one is given.
    bool IsValid() const;
};

enum class EBodyMobility : uint8
{
    Static,
    Movable,
};

// What a body is made from. The transform's scale scales the geometry: box extents
// along each box axis, sphere radii by the smallest scale component, capsule radii by
// the smaller of X and Y and half heights by Z, meshes vertex by vertex.
struct FPhysicsBodyDesc
{
    FBodyGeometry Geometry;
    FTransform Transform;
    FCollisionProfile Profile = FCollisionProfile::BlockAll();
    EBodyMobility Mobility = EBodyMobility::Static;
    uint64 UserHandle = 0;
    bool bEnabled = true;
    bool bGenerateOverlapEvents = false;
};

// A begin or end of an overlap between two bodies that both generate overlap events,
// A before B in id order.
struct FOverlapEvent
{
    bool bBegin = true;
    FPhysicsBodyId A;
    FPhysicsBodyId B;
    uint64 HandleA = 0;
    uint64 HandleB = 0;
};

class FPhysicsScene
{
public:
    // Shapes closer than this count as touching, not interpenetrating: overlaps and
    // starts-in-penetration need a deeper contact, so a capsule resting on a floor
    // neither overlaps it nor starts its sweeps blocked.
    static constexpr float ContactTolerance = 0.01f;

    FPhysicsScene();
    ~FPhysicsScene();
    FPhysicsScene(const FPhysicsScene&) = delete;
    FPhysicsScene& operator=(const FPhysicsScene&) = delete;

    // Bodies. Every call that names a body returns false (or a neutral value) for an id
    // that names no live body. AddBody returns the zero id for invalid geometry or a
    // transform that is not finite.
    FPhysicsBodyId AddBody(const FPhysicsBodyDesc& Desc);
    bool RemoveBody(FPhysicsBodyId Body);
    // Places a body at once (no sweep). Static bodies refuse to move; the transform's
    // scale applies as in FPhysicsBodyDesc.
    bool MoveBody(FPhysicsBodyId Body, const FTransform& Transform);
    bool SetBodyEnabled(FPhysicsBodyId Body, bool bEnabled);
    bool SetBodyMobility(FPhysicsBodyId Body, EBodyMobility Mobility);
    bool SetBodyProfile(FPhysicsBodyId Body, const FCollisionProfile& Profile);

    bool IsValidBody(FPhysicsBodyId Body) const;
    // The body's description as last set (transform, profile, flags); null for a dead id.
    const FPhysicsBodyDesc* FindBody(FPhysicsBodyId Body) const;
    // The world box around a body's geometry; empty for a dead id.
    FBox GetBodyBounds(FPhysicsBodyId Body) const;
    int32 GetBodyCount() const;

    // Line traces on a channel: bodies that block the channel stop the trace, bodies
    // that overlap it are touched. Single: the first blocking hit. Multi: the touches in
    // distance order up to and including the first blocking hit (one hit per body); the
    // result says whether a blocking hit was found.
    bool LineTraceSingleByChannel(FPhysicsHit& OutHit, const FVector& Start, const FVector& End,
                                  ECollisionChannel Channel, const FPhysicsQueryParams& Params = {}) const;
    bool LineTraceMultiByChannel(std::vector<FPhysicsHit>& OutHits, const FVector& Start, const FVector& End,
                                 ECollisionChannel Channel, const FPhysicsQueryParams& Params = {}) const;

    // Sweeps a box, sphere or capsule (rotated by Rotation) from Start to End: the first
    // blocking hit. A shape of nearly zero size traces a line.
    bool SweepSingleByChannel(FPhysicsHit& OutHit, const FVector& Start, const FVector& End, const FQuat& Rotation,
                              ECollisionChannel Channel, const FCollisionShape& Shape,
                              const FPhysicsQueryParams& Params = {}) const;

    // Bodies interpenetrating the shape at Location. By channel: bodies that overlap or
    // block the channel (blocking ones marked). By object type: every body of the given
    // types, whatever its responses. One result per body, in id order; the result says
    // whether anything (by channel: anything blocking) was found.
    bool OverlapMultiByChannel(std::vector<FPhysicsOverlap>& OutOverlaps, const FVector& Location,
                               const FQuat& Rotation, ECollisionChannel Channel, const FCollisionShape& Shape,
                               const FPhysicsQueryParams& Params = {}) const;
    bool OverlapMultiByObjectType(std::vector<FPhysicsOverlap>& OutOverlaps, const FVector& Location,
                                  const FQuat& Rotation, const FCollisionObjectQueryParams& ObjectTypes,
                                  const FCollisionShape& Shape, const FPhysicsQueryParams& Params = {}) const;

    // Overlap events. Two enabled bodies overlap when both generate overlap events, each
    // overlaps or blocks the other's object type, and they interpenetrate. Bodies added,
    // moved, enabled or given a new profile are checked again here; the events since the
    // last call are appended: every end, then every begin, each group in id order.
    // Removing or disabling a body ends its overlaps at once (reported by the next call).
    void UpdateOverlaps(std::vector<FOverlapEvent>& OutEvents);
    // The bodies a body overlaps, in id order, as of the last UpdateOverlaps.
    std::vector<FPhysicsBodyId> GetOverlappingBodies(FPhysicsBodyId Body) const;

    // The Bullet side, defined in PhysicsScene.cpp.
    struct FImpl;

private:
    std::unique_ptr<FImpl> Impl;
};
