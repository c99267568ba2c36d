#include "Props/QuarnRoomActor.h"

#include "Layout/QuarnRoomSetPrep.h"
#include "Props/QuarnTheme.h"
#include "World/QuarnDungeon.h"

QUARN_IMPLEMENT_CLASS(AQuarnRoomActor, "QuarnDungeon");

void AQuarnRoomActor::RegisterReflection(TClassBuilder<AQuarnRoomActor>& B)
{
    B.Property("Root", &AQuarnRoomActor::Root);
    B.Property("RoomSize", &AQuarnRoomActor::RoomSize, CPF_Edit);
    B.Property("DoorSockets", &AQuarnRoomActor::DoorSockets, CPF_Edit);
    B.Property("CellSize", &AQuarnRoomActor::CellSize, CPF_Edit);
    B.Property("FloorHeight", &AQuarnRoomActor::FloorHeight, CPF_Edit);
    B.Property("ShellTheme", &AQuarnRoomActor::ShellTheme, CPF_Edit);
    B.Property("bFloorOnEveryLevel", &AQuarnRoomActor::bFloorOnEveryLevel, CPF_Edit);
    B.Property("Stairs", &AQuarnRoomActor::Stairs, CPF_Edit);
    B.Property("ShellSeed", &AQuarnRoomActor::ShellSeed, CPF_Edit);
    B.Property("bShowSocketsInEditor", &AQuarnRoomActor::bShowSocketsInEditor, CPF_Edit);
    B.Property("PlacedRoom", &AQuarnRoomActor::PlacedRoom);
    B.Property("OwningDungeon", &AQuarnRoomActor::OwningDungeon);
    B.Property("ShellParts", &AQuarnRoomActor::ShellParts, CPF_Transient);
    B.Property("SocketLines", &AQuarnRoomActor::SocketLines, CPF_Transient);
    B.Function("CheckRoom", &AQuarnRoomActor::CheckRoom, FUNC_Callable | FUNC_Pure);
    B.Function("IsSocketConnected", &AQuarnRoomActor::IsSocketConnected, FUNC_Callable | FUNC_Pure, {"SocketIndex"});
    B.Function("SetCeilingVisible", &AQuarnRoomActor::SetCeilingVisible, FUNC_Callable, {"bVisible"});
    B.Function("OnRoomPlaced", &AQuarnRoomActor::OnRoomPlaced, FUNC_Callable, {"Dungeon", "Room"});
}

AQuarnRoomActor::AQuarnRoomActor()
{
    PrimaryActorTick.bCanEverTick = false;
    Root = CreateDefaultSubobject<USceneComponent>("Root");
    Root->SetMobility(EComponentMobility::Static);
    SetRootComponent(Root);
    const auto Socket = [](int32 X, int32 Y, EQuarnDirection Side)
    {
        FQuarnDoorSocket S;
        S.Cell = FIntVector(X, Y, 0);
        S.Side = Side;
        return S;
    };
    DoorSockets = {Socket(2, 1, EQuarnDirection::PosX), Socket(1, 2, EQuarnDirection::PosY),
                   Socket(0, 1, EQuarnDirection::NegX), Socket(1, 0, EQuarnDirection::NegY)};
}

std::vector<FString> AQuarnRoomActor::CheckRoom() const
{
    std::vector<FString> Messages;
    CheckRoomTemplate(GetName(), RoomSize, DoorSockets, Stairs, Messages);
    return Messages;
}

bool AQuarnRoomActor::IsSocketConnected(int32 SocketIndex) const
{
    return SocketIndex >= 0 && static_cast<std::size_t>(SocketIndex) < PlacedRoom.SocketConnected.size() &&
           PlacedRoom.SocketConnected[static_cast<std::size_t>(SocketIndex)];
}

void AQuarnRoomActor::SetCeilingVisible(bool bVisible)
{
    static const FName CeilingTag("QuarnCeiling");
    for (UActorComponent* Component : GetComponentsByTag(USceneComponent::StaticClass(), CeilingTag))
    {
        static_cast<USceneComponent*>(Component)->SetVisibility(bVisible, true);
    }
}

void AQuarnRoomActor::OnRoomPlaced(AQuarnDungeon* Dungeon, const FQuarnRoom& Room)
{
    (void)Dungeon;
    (void)Room;
}
