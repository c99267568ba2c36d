/*
 * Keeps collision bodies in numbered slots and answers line traces, sweeps and overlap queries
 * against them, with Bullet as the spatial index. A body becomes one Bullet object per primitive
 * plus one for its mesh, and each object carries its slot and part index so that a Bullet callback
 * can find the body again. Queries filter candidates from the broadphase; lines against primitives
 * use the exact shape math, while meshes, sweeps and contacts go through Bullet. Changes to a body
 * only mark it or queue end events, and UpdateOverlaps later turns these into begin and end
 * events. Slots, Parts and the Bullet world must stay in step, so objects leave the world before
 * they are destroyed.
 */
#include "Physics/PhysicsScene.h"

#include "Physics/CollisionShapes.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <tuple>

static_assert(sizeof(FVector) == 3 * sizeof(float), "collision meshes hand FVector arrays to Bullet as float triples");

namespace
{
btVector3 ToBt(const FVector& V)
{
    return btVector3(V.X, V.Y, V.Z);
}
FVector FromBt(const btVector3& V)
{
    return FVector(V.x(), V.y(), V.z());
}
// Expects a unit quaternion; callers normalise the rotation first.
btTransform ToBt(const FQuat& Rotation, const FVector& Location)
{
    return btTransform(btQuaternion(Rotation.X, Rotation.Y, Rotation.Z, Rotation.W), ToBt(Location));
}

bool IsFinite(const FVector& V)
{
    return std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z);
}
bool IsFinite(const FQuat& Q)
{
    return std::isfinite(Q.X) && std::isfinite(Q.Y) && std::isfinite(Q.Z) && std::isfinite(Q.W);
}
bool IsFinite(const FTransform& T)
{
    return IsFinite(T.Rotation) && IsFinite(T.Translation) && IsFinite(T.Scale3D);
}

// Queries shorter than this do not move: they only test where they start.
constexpr float MinQueryLength = 1e-4f;

// Bullet's default margin (0.04) is a rounding of the box corners in our centimetres;
// small boxes get a smaller one so the margin never exceeds the box.
std::unique_ptr<btConvexShape> MakeConvexShape(const FCollisionShape& Shape)
{
    switch (Shape.Type)
    {
    case ECollisionShapeType::Box:
    {
        auto Box = std::make_unique<btBoxShape>(ToBt(Shape.HalfExtent));
        // The margin is a quarter of the smallest half extent up to 0.04: a half extent of 0.1
        // gives 0.025, and from 0.16 upward the margin stays at 0.04.
        Box->setMargin(std::min(0.04f, 0.25f * Shape.HalfExtent.GetMin()));
        return Box;
    }
    case ECollisionShapeType::Sphere:
        return std::make_unique<btSphereShape>(Shape.Radius);
    case ECollisionShapeType::Capsule:
        // A capsule no taller than its caps has no straight part left, so it becomes the sphere
        // that the shape's own rule describes.
        if (Shape.HalfHeight <= Shape.Radius)
        {
            return std::make_unique<btSphereShape>(Shape.Radius);
        }
        // Bullet wants the distance between the cap centres, not the full height: radius 30 and
        // half height 90 give 2 x (90 - 30) = 120, for a total height of 180.
        return std::make_unique<btCapsuleShapeZ>(Shape.Radius, 2.0f * (Shape.HalfHeight - Shape.Radius));
    case ECollisionShapeType::Line:
        break;
    }
    // A line has no convex shape. Callers handle lines and nearly zero shapes before they get
    // here, so they can use the result without a null test.
    return nullptr;
}

// A triangle mesh at one scale, shared by every body of that mesh and scale. The
// Bullet arrays point into the source mesh (or the scaled copy), which the entry keeps.
struct FMeshShape
{
    // The order of these members matters: they are destroyed from the last to the first, so the
    // Bullet shape goes before the array it reads, and the array before the vertices and indices
    // it points into.
    std::shared_ptr<const FCollisionMesh> Source;
    std::vector<FVector> ScaledVertices;
    std::unique_ptr<btTriangleIndexVertexArray> Array;
    std::unique_ptr<btBvhTriangleMeshShape> Shape;

    // An empty scaled copy means the scale was exactly one and the source vertices serve as they
    // are.
    const std::vector<FVector>& Vertices() const { return ScaledVertices.empty() ? Source->Vertices : ScaledVertices; }
};

using FMeshKey = std::tuple<const FCollisionMesh*, float, float, float>;

std::shared_ptr<FMeshShape> MakeMeshShape(const std::shared_ptr<const FCollisionMesh>& Mesh, const FVector& Scale)
{
    auto Entry = std::make_shared<FMeshShape>();
    Entry->Source = Mesh;
    // Only a scale other than one pays for a copy of the vertices. The signed scale is used, so a
    // negative component mirrors the mesh.
    if (Scale != FVector::OneVector)
    {
        Entry->ScaledVertices.reserve(Mesh->Vertices.size());
        for (const FVector& V : Mesh->Vertices)
        {
            Entry->ScaledVertices.push_back(V * Scale);
        }
    }
    // Taken after the copy is filled, because Bullet keeps the raw data pointer; the vector must
    // not grow or change from here on.
    const std::vector<FVector>& Vertices = Entry->Vertices();
    btIndexedMesh Indexed;
    Indexed.m_numTriangles = static_cast<int>(Mesh->Indices.size() / 3);
    Indexed.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(Mesh->Indices.data());
    // One triangle is three consecutive int32 indices, so the stride steps over a whole triangle;
    // the index and vertex types set below must match int32 and float.
    Indexed.m_triangleIndexStride = 3 * sizeof(int32);
    Indexed.m_numVertices = static_cast<int>(Vertices.size());
    Indexed.m_vertexBase = reinterpret_cast<const unsigned char*>(Vertices.data());
    Indexed.m_vertexStride = sizeof(FVector);
    Indexed.m_indexType = PHY_INTEGER;
    Indexed.m_vertexType = PHY_FLOAT;
    Entry->Array = std::make_unique<btTriangleIndexVertexArray>();
    Entry->Array->addIndexedMesh(Indexed, PHY_INTEGER);
    // The two flags ask Bullet for compressed bounds and for the tree over the triangles to be
    // built at once, which makes this the costly step that the mesh cache avoids repeating.
    Entry->Shape = std::make_unique<btBvhTriangleMeshShape>(Entry->Array.get(), true, true);
    return Entry;
}
} // namespace

// One Bullet object of a body: a primitive element or the body's mesh.
struct FBodyPart
{
    // Held by pointer so its address survives when the part is moved between vectors; the Bullet
    // world keeps that address while the body is in the world.
    std::unique_ptr<btCollisionObject> Object;
    std::unique_ptr<btCollisionShape> OwnedShape;
    std::shared_ptr<FMeshShape> Mesh;
    FCollisionShape Primitive; // scaled sizes; a line for the mesh part
    FQuat LocalRotation = FQuat::Identity;
    FVector LocalOffset = FVector::ZeroVector; // in the body's frame, scaled
    // A cached copy of the pose given to Object. PlaceParts writes both together, because the
    // exact shape math reads these fields while Bullet reads its own transform.
    FQuat WorldRotation = FQuat::Identity;
    FVector WorldLocation = FVector::ZeroVector;

    bool IsMesh() const { return Mesh != nullptr; }
};

// The scene's record of one body. Desc holds what the caller asked for, Parts what was built from
// it; Overlaps is kept on both bodies of a pair, so a change on one side must be made on the
// other.
struct FBody
{
    FPhysicsBodyDesc Desc;
    uint32 Serial = 0;
    std::vector<FBodyPart> Parts;
    std::vector<uint32> Overlaps; // slots of the bodies it overlaps, ascending
    // Whether the parts are registered with the Bullet world at this moment. It guards against
    // adding or removing them twice.
    bool bInWorld = false;
    // Set when the overlaps have to be worked out again at the next UpdateOverlaps.
    bool bOverlapDirty = false;
};

struct FPhysicsScene::FImpl
{
    btDefaultCollisionConfiguration Configuration;
    btCollisionDispatcher Dispatcher{&Configuration};
    // Nothing asks for broadphase pairs (overlap events come from contact tests), so the
    // broadphase keeps none: adding thousands of touching static boxes stays cheap.
    btNullPairCache PairCache;
    btDbvtBroadphase Broadphase{&PairCache};
    btCollisionWorld World{&Dispatcher, &Broadphase, &Configuration};

    // Indexed by slot. A null entry is a free slot, and its index also stands in FreeSlots.
    std::vector<std::unique_ptr<FBody>> Slots;
    std::vector<uint32> FreeSlots;
    // Starts at 1 because serial 0 marks an id that names no body.
    uint32 NextSerial = 1;
    int32 BodyCount = 0;
    // Weak pointers, so the cache itself keeps no mesh alive: a shape lives as long as some body
    // part holds it.
    std::map<FMeshKey, std::weak_ptr<FMeshShape>> MeshCache;
    // End events queued when a body is removed or disabled between two calls of UpdateOverlaps, by
    // which time the body may be gone.
    std::vector<FOverlapEvent> PendingEnds;
    // Objects added or removed since the broadphase tree was last rebuilt.
    int32 TreeChanges = 0;

    FImpl()
    {
        // Pairs would only be thrown away: skip looking for them on every insert and move.
        Broadphase.m_deferedcollide = true;
    }

    // Takes the objects out while the world still exists. Slots is declared after World and so is
    // destroyed before it, and the world's own destructor would otherwise walk over objects that
    // are already freed.
    ~FImpl()
    {
        for (std::unique_ptr<FBody>& Body : Slots)
        {
            if (Body)
            {
                RemoveFromWorld(*Body);
            }
        }
    }

    // Resolves an id to its body, or null when it is stale. If slot 3 held serial 7 and was reused
    // with serial 9, the id {3, 7} fails the serial test instead of reaching the new body.
    FBody* Find(FPhysicsBodyId Id) const
    {
        if (!Id.IsValid() || Id.Index >= Slots.size())
        {
            return nullptr;
        }
        FBody* Body = Slots[Id.Index].get();
        return Body && Body->Serial == Id.Serial ? Body : nullptr;
    }
    // The slot must be occupied, since the serial is read from the body in it.
    FPhysicsBodyId IdOf(uint32 Slot) const { return {Slot, Slots[Slot]->Serial}; }

    // Works for objects set up by BuildParts, which stores the slot as user index and the part
    // number as user index 2. A query's own probe object carries neither.
    static uint32 SlotOf(const btCollisionObject* Object) { return static_cast<uint32>(Object->getUserIndex()); }
    const FBody& BodyOf(const btCollisionObject* Object) const { return *Slots[SlotOf(Object)]; }
    const FBodyPart& PartOf(const btCollisionObject* Object) const
    {
        return BodyOf(Object).Parts[static_cast<std::size_t>(Object->getUserIndex2())];
    }

    std::shared_ptr<FMeshShape> FindMeshShape(const std::shared_ptr<const FCollisionMesh>& Mesh, const FVector& Scale)
    {
        const FMeshKey Key{Mesh.get(), Scale.X, Scale.Y, Scale.Z};
        auto It = MeshCache.find(Key);
        if (It != MeshCache.end())
        {
            // The key is an address: a live entry must also hold this very mesh.
            std::shared_ptr<FMeshShape> Found = It->second.lock();
            if (Found && Found->Source == Mesh)
            {
                return Found;
            }
        }
        std::shared_ptr<FMeshShape> Made = MakeMeshShape(Mesh, Scale);
        // Assigning through the key also replaces an expired entry left under the same address and
        // scale.
        MeshCache[Key] = Made;
        return Made;
    }

    void ForgetExpiredMeshes()
    {
        for (auto It = MeshCache.begin(); It != MeshCache.end();)
        {
            // erase returns the following iterator, so the walk goes on without touching the
            // erased entry.
            It = It->second.expired() ? MeshCache.erase(It) : std::next(It);
        }
    }

    // Makes the Bullet objects of a body from its geometry at the transform's scale;
    // false when a scaled size comes out degenerate.
    bool BuildParts(FBody& Body, uint32 Slot)
    {
        const FTransform& T = Body.Desc.Transform;
        const FVector Scale = T.Scale3D;
        const FVector AbsScale(std::fabs(Scale.X), std::fabs(Scale.Y), std::fabs(Scale.Z));
        // Parts are gathered in a local vector and handed over at the end, so a failure halfway
        // leaves the body as it was.
        std::vector<FBodyPart> Parts;
        for (const FBodyElement& Element : Body.Desc.Geometry.Elements)
        {
            FBodyPart Part;
            Part.LocalRotation = Element.LocalTransform.Rotation.GetNormalized();
            // The offset uses the signed scale while the sizes use its absolute value: an offset
            // of (10, 0, 0) under scale (-2, 1, 1) lands at (-20, 0, 0), and the shape there is
            // twice as long, not inside out.
            Part.LocalOffset = Element.LocalTransform.Translation * Scale;
            Part.Primitive = ScaleShape(Element.Shape, Part.LocalRotation, AbsScale);
            if (!IsSolidShape(Part.Primitive))
            {
                return false;
            }
            Part.OwnedShape = MakeConvexShape(Part.Primitive);
            Parts.push_back(std::move(Part));
        }
        if (Body.Desc.Geometry.Mesh)
        {
            // A mesh squeezed nearly flat on some axis is refused, by the same limit that applies
            // to primitive sizes.
            if (AbsScale.GetMin() < MinSolidSize)
            {
                return false;
            }
            FBodyPart Part;
            // The shape comes from the cache, so bodies with the same mesh and the same scale
            // share one triangle tree.
            Part.Mesh = FindMeshShape(Body.Desc.Geometry.Mesh, Scale);
            Parts.push_back(std::move(Part));
        }
        // Numbering waits until the list is complete. The number stored on the object must equal
        // the part's place in the vector, because PartOf indexes with it.
        for (std::size_t I = 0; I < Parts.size(); ++I)
        {
            FBodyPart& Part = Parts[I];
            Part.Object = std::make_unique<btCollisionObject>();
            Part.Object->setCollisionShape(Part.IsMesh() ? static_cast<btCollisionShape*>(Part.Mesh->Shape.get())
                                                         : Part.OwnedShape.get());
            Part.Object->setUserIndex(static_cast<int>(Slot));
            Part.Object->setUserIndex2(static_cast<int>(I));
        }
        Body.Parts = std::move(Parts);
        // Must follow the assignment above, since PlaceParts works on Body.Parts. Both callers
        // pass a body that is not yet in the world, so no broadphase bounds are touched here.
        PlaceParts(Body);
        return true;
    }

    // Works out each part's world pose from the body's transform and hands it to Bullet. Sizes are
    // not touched, so it fits a move that keeps the scale. For a body at (100, 0, 0) turned half
    // round about Z, a part offset of (10, 0, 0) ends up at (90, 0, 0).
    void PlaceParts(FBody& Body)
    {
        const FTransform& T = Body.Desc.Transform;
        const FQuat Rotation = T.Rotation.GetNormalized();
        for (FBodyPart& Part : Body.Parts)
        {
            Part.WorldRotation = (Rotation * Part.LocalRotation).GetNormalized();
            Part.WorldLocation = T.Translation + Rotation.RotateVector(Part.LocalOffset);
            Part.Object->setWorldTransform(ToBt(Part.WorldRotation, Part.WorldLocation));
            if (Body.bInWorld)
            {
                // The broadphase finds objects by stored bounds, so without this a moved part
                // would still be looked up at its old place. Parts outside the world have no
                // bounds there to update.
                World.updateSingleAabb(Part.Object.get());
            }
        }
    }

    // Does nothing when the body is already in. The wide filter masks let every query reach the
    // object, and the choice of bodies is left to FQueryFilter and OverlapsPair.
    void AddToWorld(FBody& Body)
    {
        if (!Body.bInWorld)
        {
            for (FBodyPart& Part : Body.Parts)
            {
                World.addCollisionObject(Part.Object.get(), btBroadphaseProxy::DefaultFilter,
                                         btBroadphaseProxy::AllFilter);
            }
            TreeChanges += static_cast<int32>(Body.Parts.size());
            Body.bInWorld = true;
        }
    }

    void RemoveFromWorld(FBody& Body)
    {
        if (Body.bInWorld)
        {
            for (FBodyPart& Part : Body.Parts)
            {
                World.removeCollisionObject(Part.Object.get());
            }
            // Removals count like additions, since both change the tree that PrepareQueries may
            // rebuild.
            TreeChanges += static_cast<int32>(Body.Parts.size());
            Body.bInWorld = false;
        }
    }

    // The broadphase tree grows by insertion, which leaves it lopsided after a build adds
    // thousands of pieces; queries rebuild it top-down once enough has changed.
    void PrepareQueries()
    {
        // Bullet keeps two trees, one for objects that moved lately and one for settled ones; both
        // are counted and both are rebuilt.
        const int32 Leaves = Broadphase.m_sets[0].m_leaves + Broadphase.m_sets[1].m_leaves;
        // Waits for 64 changes or an eighth of the leaves, whichever is more: 4000 leaves need 500
        // changes, 200 leaves still need 64. A few bodies coming and going thus do not trigger a
        // full rebuild.
        if (TreeChanges > 0 && TreeChanges >= std::max(64, Leaves / 8))
        {
            Broadphase.m_sets[0].optimizeTopDown();
            Broadphase.m_sets[1].optimizeTopDown();
            TreeChanges = 0;
        }
    }

    // An assignment, not an added flag: a body that does not generate overlap events ends up not
    // dirty.
    void MarkOverlapDirty(FBody& Body) { Body.bOverlapDirty = Body.Desc.bGenerateOverlapEvents; }

    // Ends every overlap of a body now; the events wait for the next UpdateOverlaps.
    void EndOverlaps(FBody& Body, uint32 Slot)
    {
        for (uint32 Other : Body.Overlaps)
        {
            // The partner's list loses this slot as well. Otherwise it would keep pointing at a
            // slot that may become empty or be given to another body.
            FBody& O = *Slots[Other];
            O.Overlaps.erase(std::remove(O.Overlaps.begin(), O.Overlaps.end(), Slot), O.Overlaps.end());
            // Ids and handles are copied into the event now, while both slots are still occupied.
            PendingEnds.push_back(MakeEvent(false, Slot, Other));
        }
        Body.Overlaps.clear();
    }

    FOverlapEvent MakeEvent(bool bBegin, uint32 SlotA, uint32 SlotB) const
    {
        FOverlapEvent E;
        E.bBegin = bBegin;
        E.A = IdOf(SlotA);
        E.B = IdOf(SlotB);
        E.HandleA = Slots[SlotA]->Desc.UserHandle;
        E.HandleB = Slots[SlotB]->Desc.UserHandle;
        // Puts the lower id first, so a pair reads the same whichever body reported it: slots 5
        // and 2 give A in slot 2. The handles are swapped along with the ids.
        if (E.B < E.A)
        {
            std::swap(E.A, E.B);
            std::swap(E.HandleA, E.HandleB);
        }
        return E;
    }

    // Whether two bodies can form an overlap pair at all, before any geometry is tested. Both must
    // generate overlap events and both must be in the world.
    static bool OverlapsPair(const FBody& A, const FBody& B)
    {
        if (!A.Desc.bGenerateOverlapEvents || !B.Desc.bGenerateOverlapEvents || !A.bInWorld || !B.bInWorld)
        {
            return false;
        }
        const ECollisionResponse AB = A.Desc.Profile.Responses.Get(B.Desc.Profile.ObjectType);
        const ECollisionResponse BA = B.Desc.Profile.Responses.Get(A.Desc.Profile.ObjectType);
        // The weaker of the two responses decides, relying on the enum order Ignore, Overlap,
        // Block. Overlap against Block counts, Block against Ignore does not, and two bodies that
        // block each other count as overlapping too.
        return std::min(AB, BA) >= ECollisionResponse::Overlap;
    }
};

namespace
{
// Which bodies a query considers, and how each responds to it.
struct FQueryFilter
{
    const FPhysicsScene::FImpl* Scene = nullptr;
    bool bByObjectType = false;
    ECollisionChannel Channel = ECollisionChannel::Visibility;
    FCollisionObjectQueryParams ObjectTypes;
    const FPhysicsQueryParams* Params = nullptr;
    ECollisionResponse Least = ECollisionResponse::Block; // weakest response that counts

    ECollisionResponse ResponseOf(const FBody& Body) const
    {
        // Tested first, so a listed handle is skipped in channel queries and object type queries
        // alike.
        if (Params->IsIgnored(Body.Desc.UserHandle))
        {
            return ECollisionResponse::Ignore;
        }
        if (bByObjectType)
        {
            // A matching type counts as Block, so it passes whatever Least is set to; the body's
            // own responses play no part in these queries.
            return ObjectTypes.Contains(Body.Desc.Profile.ObjectType) ? ECollisionResponse::Block
                                                                      : ECollisionResponse::Ignore;
        }
        return Body.Desc.Profile.Responses.Get(Channel);
    }
    bool Accepts(const btCollisionObject* Object) const
    {
        const ECollisionResponse R = ResponseOf(Scene->BodyOf(Object));
        // Ignore is ruled out on its own, so an ignored body stays out even if Least were set to
        // Ignore.
        return R != ECollisionResponse::Ignore && R >= Least;
    }
    bool IsBlocking(const btCollisionObject* Object) const
    {
        return ResponseOf(Scene->BodyOf(Object)) == ECollisionResponse::Block;
    }
};

struct FRawHit
{
    const btCollisionObject* Object = nullptr;
    float Fraction = 1.0f;
    FVector Normal = FVector::ZeroVector;
    FVector Point = FVector::ZeroVector;
    // Stays -1 when the hit names no triangle, which PartSurfaceNormal answers with its fallback
    // normal.
    int32 Triangle = -1;
};

// The nearest triangle hit of one mesh part, from Bullet's ray test of that object.
struct FMeshRayCallback : btCollisionWorld::RayResultCallback
{
    FRawHit Best;

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& R, bool bNormalInWorldSpace) override
    {
        Best.Object = R.m_collisionObject;
        Best.Fraction = R.m_hitFraction;
        Best.Normal =
            FromBt(bNormalInWorldSpace ? R.m_hitNormalLocal
                                       : R.m_collisionObject->getWorldTransform().getBasis() * R.m_hitNormalLocal);
        Best.Triangle = R.m_localShapeInfo ? R.m_localShapeInfo->m_triangleIndex : -1;
        m_collisionObject = R.m_collisionObject;
        // Lowering the closest fraction makes Bullet drop farther triangles, so the last result
        // stored is the nearest.
        m_closestHitFraction = R.m_hitFraction;
        return R.m_hitFraction;
    }
};

// The nearest hit of a convex cast, gathered over the candidates it is cast against.
struct FSweepCallback : btCollisionWorld::ConvexResultCallback
{
    FRawHit Best;

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& R, bool bNormalInWorldSpace) override
    {
        // One callback serves a whole sweep over many candidates, so a result behind the one
        // already kept is dropped here.
        if (R.m_hitFraction > m_closestHitFraction)
        {
            return m_closestHitFraction;
        }
        Best.Object = R.m_hitCollisionObject;
        Best.Fraction = R.m_hitFraction;
        Best.Normal =
            FromBt(bNormalInWorldSpace ? R.m_hitNormalLocal
                                       : R.m_hitCollisionObject->getWorldTransform().getBasis() * R.m_hitNormalLocal);
        Best.Point = FromBt(R.m_hitPointLocal); // Bullet gives the convex hit point in world space
        Best.Triangle = R.m_localShapeInfo ? R.m_localShapeInfo->m_triangleIndex : -1;
        m_closestHitFraction = R.m_hitFraction;
        return R.m_hitFraction;
    }
};

// Contacts between a query object and the scene. Depth is Bullet's signed distance
// (negative when interpenetrating); Normal points from the other body toward the query.
struct FContact
{
    const btCollisionObject* Other = nullptr;
    float Depth = 0.0f;
    FVector Normal = FVector::ZeroVector;
    FVector Point = FVector::ZeroVector;
};

// Collects all contacts Bullet reports for a query object, unsorted and unfiltered by depth. One
// body can appear several times, so callers choose the deepest contact or remove duplicates.
struct FContactCallback : btCollisionWorld::ContactResultCallback
{
    const btCollisionObject* Query;
    std::function<bool(const btCollisionObject*)> Accept;
    std::vector<FContact> Contacts;

    FContactCallback(const btCollisionObject* InQuery, std::function<bool(const btCollisionObject*)> InAccept)
        : Query(InQuery), Accept(std::move(InAccept))
    {
    }

    // Replaces Bullet's own group and mask test with Accept. The query object itself is left out,
    // which matters in UpdateOverlaps, where it is a part that sits in the world.
    bool needsCollision(btBroadphaseProxy* Proxy) const override
    {
        const auto* Object = static_cast<const btCollisionObject*>(Proxy->m_clientObject);
        return Object != Query && Accept(Object);
    }

    btScalar addSingleResult(btManifoldPoint& Point, const btCollisionObjectWrapper* Wrap0, int, int,
                             const btCollisionObjectWrapper* Wrap1, int, int) override
    {
        // Bullet may hand over the two objects in either order, so the roles are worked out for
        // each contact.
        const bool bQueryFirst = Wrap0->getCollisionObject() == Query;
        FContact C;
        C.Other = bQueryFirst ? Wrap1->getCollisionObject() : Wrap0->getCollisionObject();
        C.Depth = Point.getDistance();
        // Bullet's normal points from its second object toward its first. When the query is the
        // second one it is turned round, so it points toward the query in both cases.
        C.Normal = FromBt(bQueryFirst ? Point.m_normalWorldOnB : -Point.m_normalWorldOnB);
        // Takes the point on the other body's surface, which later becomes the impact point.
        C.Point = FromBt(bQueryFirst ? Point.getPositionWorldOnB() : Point.getPositionWorldOnA());
        Contacts.push_back(C);
        return 0.0f;
    }
};

// Broadphase candidates whose bounds hold a point.
struct FPointCallback : btBroadphaseAabbCallback
{
    const FQueryFilter& Filter;
    std::vector<const btCollisionObject*> Found;

    explicit FPointCallback(const FQueryFilter& InFilter) : Filter(InFilter) {}

    bool process(const btBroadphaseProxy* Proxy) override
    {
        const auto* Object = static_cast<const btCollisionObject*>(Proxy->m_clientObject);
        if (Filter.Accepts(Object))
        {
            Found.push_back(Object);
        }
        // Returning true keeps the walk going, so all the parts around the point are gathered.
        return true;
    }
};

// The surface normal of a part at a point on (or next to) its surface. For a box the
// face is the one the point lies on; at an edge or a corner the face that most opposes
// the query's direction, so a capsule walking into a step's edge meets its riser and one
// landing on it meets its tread. Meshes face the query (they are two-sided).
FVector PartSurfaceNormal(const FBodyPart& Part, const FVector& Point, const FVector& Direction, int32 Triangle,
                          const FVector& Fallback)
{
    if (Part.IsMesh())
    {
        const std::vector<FVector>& V = Part.Mesh->Vertices();
        const std::vector<int32>& I = Part.Mesh->Source->Indices;
        const std::size_t Base = static_cast<std::size_t>(Triangle) * 3;
        // The test for a negative index is needed beside the range test: for -1, Base wraps round
        // and Base + 3 becomes 0, which would pass as within range.
        if (Triangle < 0 || Base + 3 > I.size())
        {
            return Fallback;
        }
        const FVector& A = V[static_cast<std::size_t>(I[Base])];
        const FVector& B = V[static_cast<std::size_t>(I[Base + 1])];
        const FVector& C = V[static_cast<std::size_t>(I[Base + 2])];
        // The vertices already carry the scale, so rotation is all that remains. A triangle with
        // no area gives a zero normal and falls back.
        FVector N = Part.WorldRotation.RotateVector(FVector::CrossProduct(B - A, C - A).GetSafeNormal());
        if (N.IsZero())
        {
            return Fallback;
        }
        // Without a direction the reverse of the fallback stands in, which turns the face normal
        // to the fallback's side.
        const FVector Against = Direction.IsNearlyZero() ? -Fallback : Direction;
        // A normal along the direction of travel is flipped: moving up with (0, 0, 1) into a face
        // whose normal is (0, 0, 1) reports (0, 0, -1).
        return FVector::DotProduct(N, Against) > 0.0f ? -N : N;
    }
    // The shape math works in the part's own frame, so the point is moved and turned into it,
    // while the direction is just turned.
    const FVector Local = Part.WorldRotation.UnrotateVector(Point - Part.WorldLocation);
    const FVector LocalDirection = Part.WorldRotation.UnrotateVector(Direction);
    const FVector N = ShapeSurfaceNormal(Part.Primitive, Local, LocalDirection);
    return N.IsZero() ? Fallback : Part.WorldRotation.RotateVector(N);
}
} // namespace

FPhysicsScene::FPhysicsScene() : Impl(std::make_unique<FImpl>()) {}

// Defined here because destroying the unique_ptr needs the complete FImpl.
FPhysicsScene::~FPhysicsScene() = default;

// Adds a body and returns its id, or the zero id when the geometry or transform is unusable. The
// slot is chosen before the parts are built because the slot number is written on every Bullet
// object.
FPhysicsBodyId FPhysicsScene::AddBody(const FPhysicsBodyDesc& Desc)
{
    if (!Desc.Geometry.IsValid() || !IsFinite(Desc.Transform))
    {
        return {};
    }
    uint32 Slot;
    if (!Impl->FreeSlots.empty())
    {
        Slot = Impl->FreeSlots.back();
        Impl->FreeSlots.pop_back();
    }
    else
    {
        Slot = static_cast<uint32>(Impl->Slots.size());
        // Leaves a null entry as a placeholder until the body is complete.
        Impl->Slots.emplace_back();
    }
    auto Body = std::make_unique<FBody>();
    Body->Desc = Desc;
    if (!Impl->BuildParts(*Body, Slot))
    {
        // The slot is still empty, so it goes back to the free list, even when it was newly
        // appended.
        Impl->FreeSlots.push_back(Slot);
        return {};
    }
    Body->Serial = Impl->NextSerial;
    // Skips 0 when the counter wraps, as a body with serial 0 would look like no body.
    Impl->NextSerial = Impl->NextSerial == std::numeric_limits<uint32>::max() ? 1 : Impl->NextSerial + 1;
    if (Desc.bEnabled)
    {
        Impl->AddToWorld(*Body);
    }
    // A disabled body may be marked too; UpdateOverlaps then finds it outside the world and clears
    // the mark.
    Impl->MarkOverlapDirty(*Body);
    Impl->Slots[Slot] = std::move(Body);
    ++Impl->BodyCount;
    return Impl->IdOf(Slot);
}

bool FPhysicsScene::RemoveBody(FPhysicsBodyId Id)
{
    FBody* Body = Impl->Find(Id);
    if (!Body)
    {
        return false;
    }
    const bool bHadMesh = Body->Desc.Geometry.Mesh != nullptr;
    // The order of these steps is fixed: the end events read ids from the slots, and the Bullet
    // objects must leave the world before the reset destroys them.
    Impl->EndOverlaps(*Body, Id.Index);
    Impl->RemoveFromWorld(*Body);
    Impl->Slots[Id.Index].reset();
    Impl->FreeSlots.push_back(Id.Index);
    --Impl->BodyCount;
    if (bHadMesh)
    {
        // Runs after the reset, when this body's hold on the mesh shape is gone and the cache
        // entry can have expired.
        Impl->ForgetExpiredMeshes();
    }
    return true;
}

// Moves a body that is marked Movable; other bodies, unknown ids and non-finite transforms are
// refused. Overlaps are not worked out here but at the next UpdateOverlaps.
bool FPhysicsScene::MoveBody(FPhysicsBodyId Id, const FTransform& Transform)
{
    FBody* Body = Impl->Find(Id);
    if (!Body || Body->Desc.Mobility != EBodyMobility::Movable || !IsFinite(Transform))
    {
        return false;
    }
    // With an unchanged scale the shapes stay valid and only the poses change, which is the cheap
    // path. The comparison is a plain equality, so any other scale takes the rebuild below.
    if (Transform.Scale3D == Body->Desc.Transform.Scale3D)
    {
        Body->Desc.Transform = Transform;
        Impl->PlaceParts(*Body);
    }
    else
    {
        // A new scale means new shapes; a scale that leaves them degenerate is refused.
        FBody Rebuilt;
        Rebuilt.Desc = Body->Desc;
        Rebuilt.Desc.Transform = Transform;
        // The new parts are built on a separate record, so a refused scale leaves the body
        // untouched. Passing the same slot keeps the objects' user indices right after the parts
        // are moved over.
        if (!Impl->BuildParts(Rebuilt, Id.Index))
        {
            return false;
        }
        const bool bWasInWorld = Body->bInWorld;
        // The old objects must leave the world first, because assigning the new parts destroys
        // them. Serial and overlaps stay, so ids held by callers remain valid.
        Impl->RemoveFromWorld(*Body);
        Body->Desc.Transform = Transform;
        Body->Parts = std::move(Rebuilt.Parts);
        if (bWasInWorld)
        {
            Impl->AddToWorld(*Body);
        }
        // The old parts may have been the last users of a mesh at the former scale.
        Impl->ForgetExpiredMeshes();
    }
    Impl->MarkOverlapDirty(*Body);
    return true;
}

bool FPhysicsScene::SetBodyEnabled(FPhysicsBodyId Id, bool bEnabled)
{
    FBody* Body = Impl->Find(Id);
    if (!Body)
    {
        return false;
    }
    // Asking for the state the body already has changes nothing and still returns true.
    if (Body->Desc.bEnabled != bEnabled)
    {
        Body->Desc.bEnabled = bEnabled;
        if (bEnabled)
        {
            Impl->AddToWorld(*Body);
            Impl->MarkOverlapDirty(*Body);
        }
        else
        {
            // Disabling ends the overlaps at once and queues their events. If the body is enabled
            // again before the next update and still overlaps the same partner, that update
            // reports an end and then a begin.
            Impl->EndOverlaps(*Body, Id.Index);
            Impl->RemoveFromWorld(*Body);
            Body->bOverlapDirty = false;
        }
    }
    return true;
}

bool FPhysicsScene::SetBodyMobility(FPhysicsBodyId Id, EBodyMobility Mobility)
{
    FBody* Body = Impl->Find(Id);
    if (!Body)
    {
        return false;
    }
    // Read by MoveBody when it decides whether to accept a move; shapes and overlaps are not
    // affected.
    Body->Desc.Mobility = Mobility;
    return true;
}

bool FPhysicsScene::SetBodyProfile(FPhysicsBodyId Id, const FCollisionProfile& Profile)
{
    FBody* Body = Impl->Find(Id);
    if (!Body)
    {
        return false;
    }
    // Queries read the profile at the time they run, so nothing is rebuilt. The overlaps must be
    // decided again, because the new responses may admit or rule out a pair.
    Body->Desc.Profile = Profile;
    Impl->MarkOverlapDirty(*Body);
    return true;
}

bool FPhysicsScene::IsValidBody(FPhysicsBodyId Id) const
{
    return Impl->Find(Id) != nullptr;
}

const FPhysicsBodyDesc* FPhysicsScene::FindBody(FPhysicsBodyId Id) const
{
    const FBody* Body = Impl->Find(Id);
    // The pointer leads into the scene's own record. It stays good while the body exists, even if
    // other bodies are added, and dangles once the body is removed.
    return Body ? &Body->Desc : nullptr;
}

FBox FPhysicsScene::GetBodyBounds(FPhysicsBodyId Id) const
{
    FBox Bounds;
    if (const FBody* Body = Impl->Find(Id))
    {
        for (const FBodyPart& Part : Body->Parts)
        {
            btVector3 Min, Max;
            // Asks the shape for its bounds instead of reading the broadphase, so disabled bodies
            // have bounds as well.
            Part.Object->getCollisionShape()->getAabb(Part.Object->getWorldTransform(), Min, Max);
            Bounds += FBox(FromBt(Min), FromBt(Max));
        }
    }
    return Bounds;
}

int32 FPhysicsScene::GetBodyCount() const
{
    return Impl->BodyCount;
}

namespace
{
// The enabled primitives (of bodies the filter accepts) that hold a point deeper than
// the contact tolerance; meshes are surfaces and hold nothing.
struct FInside
{
    const btCollisionObject* Object = nullptr;
    float Depth = 0.0f;
    FVector Normal = FVector::ZeroVector;
};

// Finds the primitives around a point in two steps: the broadphase offers parts whose bounds hold
// the point, then the exact shape math confirms them and gives the depth and the way out.
std::vector<FInside> PartsHolding(btCollisionWorld& World, const FPhysicsScene::FImpl& Scene,
                                  const FQueryFilter& Filter, const FVector& Point)
{
    FPointCallback Callback(Filter);
    const btVector3 P = ToBt(Point);
    // The same point serves as both corners, making a search box of no size.
    World.getBroadphase()->aabbTest(P, P, Callback);
    std::vector<FInside> Inside;
    for (const btCollisionObject* Object : Callback.Found)
    {
        const FBodyPart& Part = Scene.PartOf(Object);
        if (Part.IsMesh())
        {
            continue;
        }
        const FVector Local = Part.WorldRotation.UnrotateVector(Point - Part.WorldLocation);
        float Depth = 0.0f;
        FVector LocalNormal;
        // A point on the surface, or inside by no more than the tolerance, does not count as held.
        if (PointDepthInShape(Part.Primitive, Local, Depth, LocalNormal) && Depth > FPhysicsScene::ContactTolerance)
        {
            Inside.push_back({Object, Depth, Part.WorldRotation.RotateVector(LocalNormal)});
        }
    }
    return Inside;
}

// Points a broadphase ray callback along a segment, as Bullet's own casts do.
void AimAlong(btBroadphaseRayCallback& Callback, const FVector& Start, const FVector& End)
{
    const btVector3 Delta = ToBt(End - Start);
    const btVector3 Dir = Delta.normalized();
    for (int I = 0; I < 3; ++I)
    {
        // Bullet's ray and box test multiplies by these inverses, so an axis without movement gets
        // a huge number in place of a division by zero.
        Callback.m_rayDirectionInverse[I] = Dir[I] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / Dir[I];
        Callback.m_signs[I] = Callback.m_rayDirectionInverse[I] < 0.0f;
    }
    // The unit direction dotted with the whole step gives the length. For a step of (0, 0, -200)
    // the direction is (0, 0, -1), the third sign is set and the limit is 200. A step of no length
    // has no direction, so callers handle short queries beforehand.
    Callback.m_lambda_max = Dir.dot(Delta);
}

// A hit of a line on one body part: met at Fraction, or holding the start.
struct FLineHit
{
    const btCollisionObject* Object = nullptr;
    float Fraction = 1.0f;
    FVector Normal = FVector::ZeroVector;
    bool bStartInside = false;
    float Depth = 0.0f;
};

// One walk of the broadphase along a segment. Primitives are met exactly here (and
// tested for holding the start, which Bullet's casts would miss); meshes go to
// Bullet's triangle ray test.
struct FLineCaster : btBroadphaseRayCallback
{
    const FPhysicsScene::FImpl& Scene;
    const FQueryFilter& Filter;
    const bool bMulti;
    const FVector Start, Delta, Direction;
    const btTransform From, To;
    std::vector<FLineHit> Hits; // multi: every part hit; single: the nearest only

    // Stores the segment both as vectors for the exact shape math and as transforms for Bullet.
    // The scene and the filter are held by reference and must outlive the caster.
    FLineCaster(const FPhysicsScene::FImpl& InScene, const FQueryFilter& InFilter, bool bInMulti,
                const FVector& InStart, const FVector& End)
        : Scene(InScene), Filter(InFilter), bMulti(bInMulti), Start(InStart), Delta(End - InStart),
          Direction((End - InStart).GetSafeNormal()), From(btQuaternion::getIdentity(), ToBt(InStart)),
          To(btQuaternion::getIdentity(), ToBt(End))
    {
        AimAlong(*this, InStart, End);
    }

    bool process(const btBroadphaseProxy* Proxy) override
    {
        const auto* Object = static_cast<const btCollisionObject*>(Proxy->m_clientObject);
        if (!Filter.Accepts(Object))
        {
            // True means go on to the next candidate. The walk is not cut short after a hit,
            // because the broadphase does not offer candidates in order of distance.
            return true;
        }
        const FBodyPart& Part = Scene.PartOf(Object);
        FLineHit Hit;
        Hit.Object = Object;
        if (Part.IsMesh())
        {
            FMeshRayCallback Mesh;
            if (!bMulti && !Hits.empty())
            {
                // In single mode the mesh has to beat the hit already kept: with one at 0.3, a
                // triangle at 0.5 is not reported.
                Mesh.m_closestHitFraction = Hits[0].Fraction;
            }
            // This call looks at one object alone, so the ray result belongs to the part at hand.
            btCollisionWorld::rayTestSingle(From, To, const_cast<btCollisionObject*>(Object),
                                            Object->getCollisionShape(), Object->getWorldTransform(), Mesh);
            if (!Mesh.Best.Object)
            {
                return true;
            }
            Hit.Fraction = Mesh.Best.Fraction;
            Hit.Normal = PartSurfaceNormal(Part, Start + Delta * Hit.Fraction, Direction, Mesh.Best.Triangle,
                                           Mesh.Best.Normal.GetSafeNormal());
        }
        else
        {
            const FVector LocalStart = Part.WorldRotation.UnrotateVector(Start - Part.WorldLocation);
            // A step has no position, so it is rotated but not moved. Rotation keeps lengths, so
            // the time found in the part's frame is also the fraction along the world segment.
            const FVector LocalDelta = Part.WorldRotation.UnrotateVector(Delta);
            float Depth = 0.0f;
            FVector Out;
            // A start deeper than the tolerance is a hit at time 0, facing back along the line. A
            // start at or near the surface goes on to the entry test, which reports a line moving
            // inward and lets a line moving away pass.
            if (PointDepthInShape(Part.Primitive, LocalStart, Depth, Out) && Depth > FPhysicsScene::ContactTolerance)
            {
                Hit.bStartInside = true;
                Hit.Fraction = 0.0f;
                Hit.Depth = Depth;
                Hit.Normal = -Direction;
            }
            else
            {
                float Time = 0.0f;
                if (!SegmentEntryTime(Part.Primitive, LocalStart, LocalDelta, Time))
                {
                    return true;
                }
                Hit.Fraction = Time;
                const FVector LocalNormal =
                    ShapeSurfaceNormal(Part.Primitive, LocalStart + LocalDelta * Time, LocalDelta.GetSafeNormal());
                Hit.Normal = LocalNormal.IsZero() ? -Direction : Part.WorldRotation.RotateVector(LocalNormal);
            }
        }
        if (bMulti)
        {
            Hits.push_back(Hit);
        }
        else if (Hits.empty() || Hit.Fraction < Hits[0].Fraction ||
                 (Hit.Fraction == Hits[0].Fraction && Scene.IdOf(FPhysicsScene::FImpl::SlotOf(Hit.Object)) <
                                                          Scene.IdOf(FPhysicsScene::FImpl::SlotOf(Hits[0].Object))))
        {
            // The nearest hit replaces the kept one. At equal fractions the lower body id wins, so
            // that exact primitives at the same distance do not depend on the order of the walk.
            Hits.assign(1, Hit);
        }
        return true;
    }
};

// Fills in who was hit and whether it blocks. Time, distance and the geometry keep their defaults
// until the caller sets them.
FPhysicsHit MakeHit(const FPhysicsScene::FImpl& Scene, const btCollisionObject* Object, bool bBlocking)
{
    FPhysicsHit Hit;
    Hit.bBlockingHit = bBlocking;
    const uint32 Slot = FPhysicsScene::FImpl::SlotOf(Object);
    Hit.Body = Scene.IdOf(Slot);
    Hit.UserHandle = Scene.Slots[Slot]->Desc.UserHandle;
    return Hit;
}

FPhysicsHit StartPenetratingHit(const FPhysicsScene::FImpl& Scene, const btCollisionObject* Object,
                                const FVector& Start, const FVector& ImpactPoint, const FVector& Normal, float Depth)
{
    // Marked as blocking here; PointHits overwrites that flag with what the filter says.
    FPhysicsHit Hit = MakeHit(Scene, Object, true);
    Hit.bStartPenetrating = true;
    Hit.Time = 0.0f;
    Hit.Distance = 0.0f;
    Hit.PenetrationDepth = Depth;
    Hit.Location = Start;
    Hit.ImpactPoint = ImpactPoint;
    Hit.Normal = Normal;
    Hit.ImpactNormal = Normal;
    return Hit;
}

FPhysicsHit LineHit(const FPhysicsScene::FImpl& Scene, const FLineHit& Line, const FVector& Start, const FVector& End,
                   const FQueryFilter& Filter)
{
    const FVector Delta = End - Start;
    FPhysicsHit Hit = MakeHit(Scene, Line.Object, Filter.IsBlocking(Line.Object));
    Hit.bStartPenetrating = Line.bStartInside;
    Hit.PenetrationDepth = Line.Depth;
    Hit.Time = Line.Fraction;
    // The fraction scales the full length: a hit at 0.25 on a line of 200 lies 50 from the start.
    Hit.Distance = Line.Fraction * Delta.Size();
    Hit.Location = Start + Delta * Line.Fraction;
    Hit.ImpactPoint = Hit.Location;
    Hit.Normal = Line.Normal;
    Hit.ImpactNormal = Line.Normal;
    return Hit;
}

// A zero-length line: the parts holding the point, pushed out the nearest way.
std::vector<FPhysicsHit> PointHits(FPhysicsScene::FImpl& Scene, const FQueryFilter& Filter, const FVector& Point)
{
    std::vector<FPhysicsHit> Hits;
    for (const FInside& In : PartsHolding(Scene.World, Scene, Filter, Point))
    {
        FPhysicsHit Hit = StartPenetratingHit(Scene, In.Object, Point, Point, In.Normal, In.Depth);
        // Needed for multi traces, whose filter also lets bodies through that merely overlap.
        Hit.bBlockingHit = Filter.IsBlocking(In.Object);
        Hits.push_back(Hit);
    }
    return Hits;
}

bool IdLess(const FPhysicsHit& A, const FPhysicsHit& B)
{
    // Sorts by distance first and uses the body id to settle ties, so equal distances come out in
    // a stable order.
    return A.Distance != B.Distance ? A.Distance < B.Distance : A.Body < B.Body;
}

bool ValidSegment(const FVector& Start, const FVector& End)
{
    return IsFinite(Start) && IsFinite(End);
}

// One walk of the broadphase along a sweep. Each candidate is first tested for
// interpenetrating the shape at the start (Bullet's convex cast does not report that),
// then cast against.
struct FSweepCaster : btBroadphaseRayCallback
{
    FPhysicsScene::FImpl& Scene;
    const FQueryFilter& Filter;
    const btConvexShape* Shape;
    // Used for contact tests at the start pose, while Shape is what gets cast along the path.
    btCollisionObject& Probe; // the shape at the start
    const btTransform From, To;
    btVector3 StartMin, StartMax;
    // Shared by all the casts of this sweep, so its closest fraction shrinks and later candidates
    // must be nearer to count.
    FSweepCallback Closest;
    bool bPenetrating = false;
    FContact Deepest;

    FSweepCaster(FPhysicsScene::FImpl& InScene, const FQueryFilter& InFilter, const btConvexShape* InShape,
                 btCollisionObject& InProbe, const btTransform& InFrom, const btTransform& InTo)
        : Scene(InScene), Filter(InFilter), Shape(InShape), Probe(InProbe), From(InFrom), To(InTo)
    {
        AimAlong(*this, FromBt(From.getOrigin()), FromBt(To.getOrigin()));
        // The shape's bounds at the start let process skip the contact test for candidates that
        // are farther along the path.
        Shape->getAabb(From, StartMin, StartMax);
    }

    bool process(const btBroadphaseProxy* Proxy) override
    {
        auto* Object = static_cast<btCollisionObject*>(Proxy->m_clientObject);
        if (!Filter.Accepts(Object))
        {
            return true;
        }
        if (TestAabbAgainstAabb2(StartMin, StartMax, Proxy->m_aabbMin, Proxy->m_aabbMax))
        {
            // Accepts everything, since the filter has already passed this object.
            FContactCallback Contacts(&Probe, [](const btCollisionObject*) { return true; });
            Scene.World.contactPairTest(&Probe, Object, Contacts);
            for (const FContact& C : Contacts.Contacts)
            {
                // Depth is negative inside, so the smallest value is the deepest: -3 replaces -1.
                // Contacts within the tolerance are mere touching, and equal depths go to the
                // lower body id.
                if (C.Depth < -FPhysicsScene::ContactTolerance &&
                    (!bPenetrating || C.Depth < Deepest.Depth ||
                     (C.Depth == Deepest.Depth && Scene.IdOf(FPhysicsScene::FImpl::SlotOf(C.Other)) <
                                                      Scene.IdOf(FPhysicsScene::FImpl::SlotOf(Deepest.Other)))))
                {
                    Deepest = C;
                    bPenetrating = true;
                }
            }
        }
        // Once the start is known to penetrate something, the cast results no longer matter and
        // casting stops. Contact tests continue, because a later candidate may be deeper.
        if (!bPenetrating)
        {
            btCollisionWorld::objectQuerySingle(Shape, From, To, Object, Object->getCollisionShape(),
                                                Object->getWorldTransform(), Closest, 0.0f);
        }
        return true;
    }
};
} // namespace

bool FPhysicsScene::LineTraceSingleByChannel(FPhysicsHit& OutHit, const FVector& Start, const FVector& End,
                                             ECollisionChannel Channel, const FPhysicsQueryParams& Params) const
{
    // Reset before any early return, so a failed trace leaves a default hit and not the previous
    // one.
    OutHit = FPhysicsHit();
    if (!ValidSegment(Start, End))
    {
        return false;
    }
    // May rebuild the broadphase tree, so this is a write to the scene even though the method is
    // const.
    Impl->PrepareQueries();
    // Block as the weakest response means that bodies which just overlap the channel are left out.
    FQueryFilter Filter{Impl.get(), false, Channel, {}, &Params, ECollisionResponse::Block};
    if ((End - Start).Size() < MinQueryLength)
    {
        std::vector<FPhysicsHit> Hits = PointHits(*Impl, Filter, Start);
        if (Hits.empty())
        {
            return false;
        }
        // All these hits have distance 0, so the body with the lowest id is returned.
        OutHit = *std::min_element(Hits.begin(), Hits.end(), IdLess);
        return true;
    }
    FLineCaster Caster(*Impl, Filter, false, Start, End);
    Impl->Broadphase.rayTest(ToBt(Start), ToBt(End), Caster);
    if (Caster.Hits.empty())
    {
        return false;
    }
    OutHit = LineHit(*Impl, Caster.Hits[0], Start, End, Filter);
    return true;
}

bool FPhysicsScene::LineTraceMultiByChannel(std::vector<FPhysicsHit>& OutHits, const FVector& Start, const FVector& End,
                                            ECollisionChannel Channel, const FPhysicsQueryParams& Params) const
{
    OutHits.clear();
    if (!ValidSegment(Start, End))
    {
        return false;
    }
    Impl->PrepareQueries();
    // Overlap as the weakest response brings in touches as well as blocks; they are told apart
    // later by bBlockingHit.
    FQueryFilter Filter{Impl.get(), false, Channel, {}, &Params, ECollisionResponse::Overlap};
    std::vector<FPhysicsHit> Raw;
    if ((End - Start).Size() < MinQueryLength)
    {
        Raw = PointHits(*Impl, Filter, Start);
    }
    else
    {
        FLineCaster Caster(*Impl, Filter, true, Start, End);
        Impl->Broadphase.rayTest(ToBt(Start), ToBt(End), Caster);
        for (const FLineHit& Hit : Caster.Hits)
        {
            Raw.push_back(LineHit(*Impl, Hit, Start, End, Filter));
        }
    }
    // One hit per body, the nearest of its parts, in distance order.
    std::sort(Raw.begin(), Raw.end(), IdLess);
    std::vector<FPhysicsHit> Hits;
    for (const FPhysicsHit& Hit : Raw)
    {
        // The list is sorted, so the first entry met for a body is its nearest part and later ones
        // are dropped.
        if (std::none_of(Hits.begin(), Hits.end(), [&](const FPhysicsHit& H) { return H.Body == Hit.Body; }))
        {
            Hits.push_back(Hit);
        }
    }
    // Touches up to the first block, then that block last.
    const auto Block = std::find_if(Hits.begin(), Hits.end(), [](const FPhysicsHit& H) { return H.bBlockingHit; });
    // With nothing in the way all the touches are handed out, yet the result is false: the return
    // value tells whether something blocked, not whether anything was found.
    if (Block == Hits.end())
    {
        OutHits = std::move(Hits);
        return false;
    }
    const FPhysicsHit Blocking = *Block;
    for (const FPhysicsHit& Hit : Hits)
    {
        // The distance is compared instead of the place in the list, so a touch level with the
        // block is kept even if its id sorts after it. With a block at 50 and touches at 20, 50
        // and 80, the output is 20, 50 and then the block.
        if (!Hit.bBlockingHit && Hit.Distance <= Blocking.Distance)
        {
            OutHits.push_back(Hit);
        }
    }
    OutHits.push_back(Blocking);
    return true;
}

bool FPhysicsScene::SweepSingleByChannel(FPhysicsHit& OutHit, const FVector& Start, const FVector& End,
                                         const FQuat& Rotation, ECollisionChannel Channel, const FCollisionShape& Shape,
                                         const FPhysicsQueryParams& Params) const
{
    OutHit = FPhysicsHit();
    if (!ValidSegment(Start, End) || !IsFinite(Rotation) || !Shape.IsValid())
    {
        return false;
    }
    // A shape this small is traced as a line, and its rotation no longer matters.
    if (Shape.IsNearlyZero())
    {
        return LineTraceSingleByChannel(OutHit, Start, End, Channel, Params);
    }
    Impl->PrepareQueries();
    FQueryFilter Filter{Impl.get(), false, Channel, {}, &Params, ECollisionResponse::Block};
    const FQuat Rot = Rotation.GetNormalized();
    // The probe below keeps a raw pointer to this shape. Declaring the shape first makes it
    // outlive the probe.
    const std::unique_ptr<btConvexShape> QueryShape = MakeConvexShape(Shape);
    const FVector Delta = End - Start;
    const float Length = Delta.Size();
    btCollisionObject Probe;
    Probe.setCollisionShape(QueryShape.get());
    Probe.setWorldTransform(ToBt(Rot, Start));

    bool bPenetrating = false;
    FContact Deepest;
    // A sweep that goes nowhere has no path to cast along, so it is a contact test at the start
    // and can report nothing but penetration.
    if (Length < MinQueryLength)
    {
        FContactCallback Contacts(&Probe, [&](const btCollisionObject* Object) { return Filter.Accepts(Object); });
        Impl->World.contactTest(&Probe, Contacts);
        for (const FContact& C : Contacts.Contacts)
        {
            if (C.Depth < -ContactTolerance &&
                (!bPenetrating || C.Depth < Deepest.Depth ||
                 (C.Depth == Deepest.Depth &&
                  Impl->IdOf(FImpl::SlotOf(C.Other)) < Impl->IdOf(FImpl::SlotOf(Deepest.Other)))))
            {
                Deepest = C;
                bPenetrating = true;
            }
        }
    }
    else
    {
        FSweepCaster Caster(*Impl, Filter, QueryShape.get(), Probe, ToBt(Rot, Start), ToBt(Rot, End));
        btVector3 ShapeMin, ShapeMax;
        // Bounds of the turned shape around the origin, which widen the broadphase ray. Without
        // them a sphere of radius 50 whose centre passes 20 beside a box could miss it as a
        // candidate.
        QueryShape->getAabb(ToBt(Rot, FVector::ZeroVector), ShapeMin, ShapeMax);
        Impl->Broadphase.rayTest(ToBt(Start), ToBt(End), Caster, ShapeMin, ShapeMax);
        bPenetrating = Caster.bPenetrating;
        Deepest = Caster.Deepest;
        // Penetration at the start takes precedence over any cast hit, including one found before
        // the penetrating body was reached.
        if (!bPenetrating && Caster.Closest.Best.Object)
        {
            const FRawHit& Raw = Caster.Closest.Best;
            OutHit = MakeHit(*Impl, Raw.Object, true);
            OutHit.Time = Raw.Fraction;
            OutHit.Distance = Raw.Fraction * Length;
            OutHit.Location = Start + Delta * Raw.Fraction;
            OutHit.ImpactPoint = Raw.Point;
            // Normal is the contact direction from the cast, while ImpactNormal is worked out from
            // the surface that was met. They can differ where a round shape meets the edge of a
            // box.
            OutHit.Normal = Raw.Normal.GetSafeNormal();
            OutHit.ImpactNormal =
                PartSurfaceNormal(Impl->PartOf(Raw.Object), Raw.Point, Delta / Length, Raw.Triangle, OutHit.Normal);
            return true;
        }
    }
    if (!bPenetrating)
    {
        return false;
    }
    // The sign of the depth is turned, so the reported penetration is a positive length. The
    // contact normal already points toward the query shape and so gives the way out.
    OutHit =
        StartPenetratingHit(*Impl, Deepest.Other, Start, Deepest.Point, Deepest.Normal.GetSafeNormal(), -Deepest.Depth);
    return true;
}

namespace
{
// Shared by both overlap queries, which differ in the filter alone. It gathers the slots found,
// reduces them to one entry per body and reports them in ascending slot order.
bool OverlapQuery(FPhysicsScene::FImpl& Scene, std::vector<FPhysicsOverlap>& Out, const FVector& Location,
                  const FQuat& Rotation, const FCollisionShape& Shape, const FQueryFilter& Filter)
{
    Out.clear();
    if (!IsFinite(Location) || !IsFinite(Rotation) || !Shape.IsValid())
    {
        return false;
    }
    Scene.PrepareQueries();
    std::vector<uint32> Found;
    if (Shape.IsNearlyZero())
    {
        // A point sized query finds primitives that hold the point; meshes are surfaces and are
        // not found this way.
        for (const FInside& In : PartsHolding(Scene.World, Scene, Filter, Location))
        {
            Found.push_back(FPhysicsScene::FImpl::SlotOf(In.Object));
        }
    }
    else
    {
        const std::unique_ptr<btConvexShape> QueryShape = MakeConvexShape(Shape);
        btCollisionObject Probe;
        Probe.setCollisionShape(QueryShape.get());
        Probe.setWorldTransform(ToBt(Rotation.GetNormalized(), Location));
        FContactCallback Contacts(&Probe, [&](const btCollisionObject* Object) { return Filter.Accepts(Object); });
        Scene.World.contactTest(&Probe, Contacts);
        for (const FContact& C : Contacts.Contacts)
        {
            // Needs real interpenetration beyond the tolerance, so a body resting against the
            // shape is not listed.
            if (C.Depth < -FPhysicsScene::ContactTolerance)
            {
                Found.push_back(FPhysicsScene::FImpl::SlotOf(C.Other));
            }
        }
    }
    std::sort(Found.begin(), Found.end());
    // A body can turn up once per contact and per part. unique removes just neighbouring repeats,
    // hence the sort before it.
    Found.erase(std::unique(Found.begin(), Found.end()), Found.end());
    bool bAny = false;
    for (uint32 Slot : Found)
    {
        const FBody& Body = *Scene.Slots[Slot];
        FPhysicsOverlap R;
        R.Body = Scene.IdOf(Slot);
        R.UserHandle = Body.Desc.UserHandle;
        // Left false for object type queries, where ResponseOf says Block for every match and
        // would tell the caller nothing.
        R.bBlockingHit = !Filter.bByObjectType && Filter.ResponseOf(Body) == ECollisionResponse::Block;
        // An object type query returns true when anything is found, a channel query when something
        // blocks. A channel query that finds touches alone fills the list and returns false.
        bAny = bAny || Filter.bByObjectType || R.bBlockingHit;
        Out.push_back(R);
    }
    return bAny;
}
} // namespace

bool FPhysicsScene::OverlapMultiByChannel(std::vector<FPhysicsOverlap>& OutOverlaps, const FVector& Location,
                                          const FQuat& Rotation, ECollisionChannel Channel,
                                          const FCollisionShape& Shape, const FPhysicsQueryParams& Params) const
{
    FQueryFilter Filter{Impl.get(), false, Channel, {}, &Params, ECollisionResponse::Overlap};
    return OverlapQuery(*Impl, OutOverlaps, Location, Rotation, Shape, Filter);
}

bool FPhysicsScene::OverlapMultiByObjectType(std::vector<FPhysicsOverlap>& OutOverlaps, const FVector& Location,
                                             const FQuat& Rotation, const FCollisionObjectQueryParams& ObjectTypes,
                                             const FCollisionShape& Shape, const FPhysicsQueryParams& Params) const
{
    // The channel given here is not read when filtering by object type. Least keeps its default of
    // Block, which matching bodies reach.
    FQueryFilter Filter{Impl.get(), true, ECollisionChannel::WorldStatic, ObjectTypes, &Params};
    return OverlapQuery(*Impl, OutOverlaps, Location, Rotation, Shape, Filter);
}

void FPhysicsScene::UpdateOverlaps(std::vector<FOverlapEvent>& OutEvents)
{
    FImpl& S = *Impl;
    S.PrepareQueries();
    // Starts from the ends queued by removals and disabling. The clear that follows makes the
    // moved-from list surely empty for new ones.
    std::vector<FOverlapEvent> Ends = std::move(S.PendingEnds);
    S.PendingEnds.clear();
    std::vector<FOverlapEvent> Begins;

    std::vector<uint32> Dirty;
    for (uint32 Slot = 0; Slot < S.Slots.size(); ++Slot)
    {
        // Bodies that have not changed are not tested themselves; they are found as partners of
        // the changed ones.
        if (S.Slots[Slot] && S.Slots[Slot]->bOverlapDirty)
        {
            Dirty.push_back(Slot);
        }
    }
    // A pair between two changed bodies is decided once, by the first of them.
    std::vector<uint8> Decided(S.Slots.size(), 0);
    for (uint32 Slot : Dirty)
    {
        FBody& Body = *S.Slots[Slot];
        Body.bOverlapDirty = false;
        // Set before the tests, so that later dirty bodies leave out every pair with this one. If
        // bodies 2 and 7 both moved, 2 decides the pair and 7 skips it.
        Decided[Slot] = 1;
        std::vector<uint32> Now;
        // A body that is out of the world keeps an empty Now, so any overlaps it still has with
        // undecided partners end below.
        if (Body.bInWorld && Body.Desc.bGenerateOverlapEvents)
        {
            for (FBodyPart& Part : Body.Parts)
            {
                const auto Candidate = [&](const btCollisionObject* Object) {
                    const uint32 Other = FImpl::SlotOf(Object);
                    // Run by Bullet before the costly contact work, so pairs already decided or
                    // ruled out by their profiles cost little.
                    return Other != Slot && !Decided[Other] && FImpl::OverlapsPair(Body, *S.Slots[Other]);
                };
                FContactCallback Contacts(Part.Object.get(), Candidate);
                S.World.contactTest(Part.Object.get(), Contacts);
                for (const FContact& C : Contacts.Contacts)
                {
                    if (C.Depth < -ContactTolerance)
                    {
                        Now.push_back(FImpl::SlotOf(C.Other));
                    }
                }
            }
        }
        std::sort(Now.begin(), Now.end());
        // Sorted and free of repeats, as the binary searches below require and as several parts
        // may have found the same partner.
        Now.erase(std::unique(Now.begin(), Now.end()), Now.end());

        // A copy, because the loops below change Body.Overlaps while the old state is still needed
        // for comparison.
        const std::vector<uint32> Before = Body.Overlaps;
        for (uint32 Other : Before)
        {
            // Decided partners were kept out of Now, so their absence from it says nothing.
            // Without this test a pair that an earlier body has just confirmed would be ended
            // again.
            if (!Decided[Other] && !std::binary_search(Now.begin(), Now.end(), Other))
            {
                Ends.push_back(S.MakeEvent(false, Slot, Other));
                FBody& O = *S.Slots[Other];
                O.Overlaps.erase(std::remove(O.Overlaps.begin(), O.Overlaps.end(), Slot), O.Overlaps.end());
                Body.Overlaps.erase(std::remove(Body.Overlaps.begin(), Body.Overlaps.end(), Other),
                                    Body.Overlaps.end());
            }
        }
        for (uint32 Other : Now)
        {
            if (!std::binary_search(Before.begin(), Before.end(), Other))
            {
                Begins.push_back(S.MakeEvent(true, Slot, Other));
                FBody& O = *S.Slots[Other];
                // Inserting at the lower bound keeps both lists ascending, which the binary search
                // on Before depends on at the next update.
                O.Overlaps.insert(std::lower_bound(O.Overlaps.begin(), O.Overlaps.end(), Slot), Slot);
                Body.Overlaps.insert(std::lower_bound(Body.Overlaps.begin(), Body.Overlaps.end(), Other), Other);
            }
        }
    }
    const auto ById = [](const FOverlapEvent& X, const FOverlapEvent& Y) { return X.A != Y.A ? X.A < Y.A : X.B < Y.B; };
    // Sorted by the ids of the pair, so the output does not depend on the order in which the
    // contacts were found.
    std::sort(Ends.begin(), Ends.end(), ById);
    std::sort(Begins.begin(), Begins.end(), ById);
    // Ends go before begins, so a pair that ended and began again reads in the right order. Events
    // are appended, and what the caller already had in the list stays.
    OutEvents.insert(OutEvents.end(), Ends.begin(), Ends.end());
    OutEvents.insert(OutEvents.end(), Begins.begin(), Begins.end());
}

std::vector<FPhysicsBodyId> FPhysicsScene::GetOverlappingBodies(FPhysicsBodyId Id) const
{
    std::vector<FPhysicsBodyId> Out;
    if (const FBody* Body = Impl->Find(Id))
    {
        // Shows the state as of the last UpdateOverlaps, less the pairs that a removal or
        // disabling has ended since. A move made after that update is not yet reflected.
        for (uint32 Other : Body->Overlaps)
        {
            Out.push_back(Impl->IdOf(Other));
        }
    }
    return Out;
}
