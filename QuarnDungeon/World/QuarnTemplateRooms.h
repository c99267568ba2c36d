#pragma once

// Template rooms as plain data: where a placed room template stands and the room
// set's door frames and socket caps. AQuarnDungeon::BuildTemplateRooms hands both to
// the build. No random draws are made here.

#include "Core/CoreTypes.h"
#include "Core/IntVector.h"
#include "Core/Transform.h"
#include "Layout/QuarnLayout.h"
#include "Layout/QuarnTemplateInfo.h"
#include "World/QuarnKitGeometry.h"

#include <vector>

class UQuarnRoomSet;

// The dungeon-local transform of a placed template of footprint Size: its own cell
// (0, 0) corner on the pivot TemplateOrigin + (0, 0), (sy, 0), (sx, sy) or (0, sx) for
// the rotations 0 to 3, turned by 90 x rotation degrees, on the room's floor.
FTransform GetTemplateRoomTransform(const FQuarnRoom& Room, const FIntVector& Size, float Cs, float Fh);

// The room set's door frame on every doorway, then its socket cap on every socket of a
// placed template that no doorway uses, grouped by (mesh, floor) in first-appearance
// order.
void BuildTemplateDoorFrames(const FQuarnLayout& Layout, const UQuarnRoomSet& RoomSet,
                             const std::vector<FQuarnTemplateInfo>& Templates, float Cs, float Fh,
                             FQuarnPieceGroups& Groups);
