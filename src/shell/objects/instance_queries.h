// The spatial queries of the instances (which instances overlap a point, a rectangle, an ellipse,
// a segment or the calling instance moved elsewhere; the nearest and furthest instance) and the
// movement commands built on them. Targets: -3 every active instance, 0..99999 an object with
// its descendants, 100000 and above one instance id; other codes find nothing. Each query answers
// its first match, or appends every match to the list given and answers null. Main thread only.
#pragma once

#include <cstdint>

class CDS_List;
class CInstance;
class KWObjectBase;

CInstance* Command_CollisionPoint(KWObjectBase* self, float x, float y, int32_t target, bool precise, bool notMe,
                                  CDS_List* list);
CInstance* Command_CollisionRectangle(KWObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe, CDS_List* list);
CInstance* Command_CollisionEllipse(KWObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe, CDS_List* list);
CInstance* Command_CollisionLine(KWObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe, CDS_List* list);

// The caller moved to (x, y) for the test and put back afterwards, its box included.
CInstance* Command_InstancePlace(KWObjectBase* self, float x, float y, int32_t target, CDS_List* list);
CInstance* Command_InstancePosition(float x, float y, int32_t target, CDS_List* list);
bool Command_PlaceEmpty(KWObjectBase* self, float x, float y, int32_t target);
bool Command_PlaceFree(KWObjectBase* self, float x, float y);
bool Command_PlaceMeeting(KWObjectBase* self, int32_t target, float x, float y);
bool Command_PositionMeeting(float x, float y, int32_t target);
// Ties keep the instance earlier in the list.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);

void Command_MoveBounce(KWObjectBase* self, bool advanced, bool againstAll);
void Command_MoveContact(KWObjectBase* self, float direction, float maxDistance, bool againstAll);
void Command_MoveOutside(KWObjectBase* self, float direction, float maxDistance, bool againstAll);
void Command_MoveTowardsPoint(KWObjectBase* self, float x, float y, float speed);
void Command_MoveSnap(KWObjectBase* self, float hsnap, float vsnap);
