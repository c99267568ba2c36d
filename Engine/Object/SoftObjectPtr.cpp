/*
 * Turns stored path text into objects and classes, either by finding what is already loaded or by
 * loading it. Object pointers try their weak cache, then a lookup by path, and only then the
 * loader; class pointers keep no cache and ask again on each call. An empty path reaches neither
 * the lookup nor the loader.
 */
#include "Object/SoftObjectPtr.h"

#include "Object/Class.h"
#include "Object/Content.h"

namespace
{
bool EqualsIgnoringCase(const FString& A, const FString& B)
{
    const auto Lower = [](char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; };
    // Sizes are compared first because std::equal reads as many characters from B as A has.
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(), [&](char X, char Y) { return Lower(X) == Lower(Y); });
}
} // namespace

FSoftObjectPath::FSoftObjectPath(FString InPath) : Path(std::move(InPath))
{
}

FSoftObjectPath::FSoftObjectPath(const UObject* Object) : Path(Object ? Object->GetPathName() : FString())
{
}

FString FSoftObjectPath::GetAssetPathString() const
{
    // Without a colon, find returns npos and substr keeps the whole path; "/A/B.B:C" gives
    // "/A/B.B".
    return Path.substr(0, Path.find(':'));
}

FString FSoftObjectPath::GetSubPathString() const
{
    // Splits at the first colon, so "/A/B.B:C:D" gives "C:D".
    const std::size_t Colon = Path.find(':');
    return Colon == FString::npos ? FString() : Path.substr(Colon + 1);
}

UObject* FSoftObjectPath::ResolveObject() const
{
    return IsNull() ? nullptr : FindLoadedObject(Path);
}

UObject* FSoftObjectPath::TryLoad(FString* OutError) const
{
    return IsNull() ? nullptr : LoadObject(UObject::StaticClass(), Path, OutError);
}

bool operator==(const FSoftObjectPath& A, const FSoftObjectPath& B)
{
    return EqualsIgnoringCase(A.Path, B.Path);
}

UObject* FSoftObjectPtr::Get(const UClass* Class) const
{
    UObject* Object = Cached.Get();
    if (!Object)
    {
        Object = Path.ResolveObject();
        // Refilling a dead cache lets the pointer pick up a new object loaded later under the same
        // path.
        Cached = FWeakObjectPtr(Object);
    }
    // The class is tested after caching, so a mismatch returns null yet keeps the object cached
    // for a call with another class.
    return (Object && Object->IsA(Class)) ? Object : nullptr;
}

UObject* FSoftObjectPtr::LoadSynchronous(const UClass* Class, FString* OutError) const
{
    if (UObject* Object = Get(Class))
    {
        return Object;
    }
    if (IsNull())
    {
        return nullptr;
    }
    UObject* Object = LoadObject(const_cast<UClass*>(Class), Path.ToString(), OutError);
    if (Object)
    {
        Cached = FWeakObjectPtr(Object);
    }
    return Object;
}

FSoftClassPtr::FSoftClassPtr(const UClass* Class) : Path(Class ? Class->GetPathName() : FString())
{
}

UClass* FSoftClassPtr::Get(const UClass* Base) const
{
    UClass* Class = IsNull() ? nullptr : FindClass(Path.ToString());
    return (Class && Class->IsChildOf(Base)) ? Class : nullptr;
}

UClass* FSoftClassPtr::LoadSynchronous(const UClass* Base, FString* OutError) const
{
    return IsNull() ? nullptr : LoadClass(Base, Path.ToString(), OutError);
}
