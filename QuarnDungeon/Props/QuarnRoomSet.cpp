/*
 * Turns the entries of a room set into plain descriptions and passes them to PrepareRoomTemplates,
 * which decides what becomes a template and what is reported. The work that needs live objects
 * happens here: soft references are read, room classes are loaded, and sizes and sockets are
 * copied out of the class defaults. Check takes the same path with a list it throws away, so its
 * messages match those of a real preparation.
 */
#include "Props/QuarnRoomSet.h"

#include "Layout/QuarnRoomSetPrep.h"
#include "Object/Content.h"
#include "Props/QuarnRoomActor.h"
#include "World/StaticMesh.h"
#include "World/World.h"

// A new entry field needs a line here to be reflected and, if preparation is to use it, a copy in
// DescribeEntry as well.
QUARN_DEFINE_STRUCT(FQuarnRoomEntry)
{
    Builder.Property("RoomClass", &FQuarnRoomEntry::RoomClass);
    Builder.Property("Level", &FQuarnRoomEntry::Level);
    Builder.Property("Size", &FQuarnRoomEntry::Size);
    Builder.Property("Sockets", &FQuarnRoomEntry::Sockets);
    Builder.Property("RoomType", &FQuarnRoomEntry::RoomType);
    Builder.Property("Weight", &FQuarnRoomEntry::Weight);
    Builder.Property("MinCount", &FQuarnRoomEntry::MinCount);
    Builder.Property("MaxCount", &FQuarnRoomEntry::MaxCount);
    Builder.Property("MinFloor", &FQuarnRoomEntry::MinFloor);
    Builder.Property("MaxFloor", &FQuarnRoomEntry::MaxFloor);
    Builder.Property("bCanBeStart", &FQuarnRoomEntry::bCanBeStart);
    Builder.Property("bCanBeBoss", &FQuarnRoomEntry::bCanBeBoss);
    Builder.Property("bOnCriticalPath", &FQuarnRoomEntry::bOnCriticalPath);
    Builder.Property("bInBranches", &FQuarnRoomEntry::bInBranches);
    Builder.Property("bAllowRotation", &FQuarnRoomEntry::bAllowRotation);
}

QUARN_IMPLEMENT_CLASS(UQuarnRoomSet, "QuarnDungeon");

void UQuarnRoomSet::RegisterReflection(TClassBuilder<UQuarnRoomSet>& B)
{
    B.Property("Rooms", &UQuarnRoomSet::Rooms, CPF_Edit);
    B.Property("CellSize", &UQuarnRoomSet::CellSize, CPF_Edit);
    B.Property("FloorHeight", &UQuarnRoomSet::FloorHeight, CPF_Edit);
    B.Property("DoorFrameMesh", &UQuarnRoomSet::DoorFrameMesh, CPF_Edit);
    B.Property("SocketCapMesh", &UQuarnRoomSet::SocketCapMesh, CPF_Edit);
    B.Property("DoorClass", &UQuarnRoomSet::DoorClass, CPF_Edit);
    B.Property("DoorChance", &UQuarnRoomSet::DoorChance, CPF_Edit);
    B.Function("Check", &UQuarnRoomSet::Check, FUNC_Callable | FUNC_Pure);
}

std::vector<FString> UQuarnRoomSet::Check() const
{
    std::vector<FQuarnTemplateInfo> Scratch;
    std::vector<FString> Messages;
    PrepareRoomSet(this, Scratch, Messages);
    return Messages;
}

namespace
{
// The soft path as the messages show it: the asset path, then ":" and the sub-path
// when there is one.
FString DescribeSoftPath(const FSoftObjectPath& Path)
{
    const FString SubPath = Path.GetSubPathString();
    return SubPath.empty() ? Path.GetAssetPathString() : Path.GetAssetPathString() + ":" + SubPath;
}

// Reads one entry, loading its room class; the plain half decides what the reading
// means.
FQuarnRoomEntryDesc DescribeEntry(const FQuarnRoomEntry& Entry)
{
    FQuarnRoomEntryDesc Desc;
    Desc.bHasRoomClass = !Entry.RoomClass.IsNull();
    Desc.RoomClassPath = DescribeSoftPath(Entry.RoomClass.ToSoftObjectPath());
    Desc.bHasLevel = !Entry.Level.IsNull();
    Desc.LevelPath = Entry.Level.ToString();
    // Size and Sockets are copied even when a room class is set. The class's own values go into
    // separate fields, so the choice between the two is left to the plain half.
    Desc.Size = Entry.Size;
    Desc.Sockets = Entry.Sockets;
    Desc.RoomType = Entry.RoomType;
    Desc.Weight = Entry.Weight;
    Desc.MinCount = Entry.MinCount;
    Desc.MaxCount = Entry.MaxCount;
    Desc.MinFloor = Entry.MinFloor;
    Desc.MaxFloor = Entry.MaxFloor;
    Desc.bCanBeStart = Entry.bCanBeStart;
    Desc.bCanBeBoss = Entry.bCanBeBoss;
    Desc.bOnCriticalPath = Entry.bOnCriticalPath;
    Desc.bInBranches = Entry.bInBranches;
    Desc.bAllowRotation = Entry.bAllowRotation;
    // With no class there is nothing to load, so the Class fields keep their defaults; the level
    // and the entry's own values are already copied by now.
    if (!Desc.bHasRoomClass)
    {
        return Desc;
    }
    // A class that is missing, broken or no room actor loads as null; the reason is
    // the loader's and stays there: the message the set reports is its own.
    FString LoadError;
    UClass* Class = Entry.RoomClass.LoadSynchronous(&LoadError);
    const AQuarnRoomActor* Defaults = Class ? Cast<AQuarnRoomActor>(Class->GetDefaultObject(true)) : nullptr;
    if (Defaults)
    {
        // Set together with the class values below, so those fields hold something read from a
        // class only when this flag is true.
        Desc.bClassLoaded = true;
        Desc.ClassName = Class->GetName();
        Desc.ClassRoomSize = Defaults->RoomSize;
        Desc.ClassDoorSockets = Defaults->DoorSockets;
        Desc.ClassCellSize = Defaults->CellSize;
        Desc.ClassFloorHeight = Defaults->FloorHeight;
    }
    return Desc;
}
} // namespace

void PrepareRoomSet(const UQuarnRoomSet* RoomSet, std::vector<FQuarnTemplateInfo>& Out,
                    std::vector<FString>& Messages)
{
    // Emptied before the null test, so that a null set cannot leave the templates of an earlier
    // call behind.
    Out.clear();
    if (!RoomSet)
    {
        return;
    }
    std::vector<FQuarnRoomEntryDesc> Entries;
    Entries.reserve(RoomSet->Rooms.size());
    for (const FQuarnRoomEntry& Entry : RoomSet->Rooms)
    {
        // Every entry gets a description, even one with no class and no level or with a class that
        // failed to load. Positions therefore match the Rooms array when the entries are judged.
        Entries.push_back(DescribeEntry(Entry));
    }
    PrepareRoomTemplates(Entries, RoomSet->CellSize, RoomSet->FloorHeight, Out, Messages);
}
