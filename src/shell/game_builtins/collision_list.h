// How the _list forms of the collision queries hand what they found to the script's list.
#pragma once

class CDS_List;

// Appends the instances of `found` (pointer values) to `user` as instance references: in the
// order found, or by the distance of their positions from (x, y), nearest first. Equal distances
// keep the order found and NaN distances go last.
void CollisionList_Deliver(CDS_List* user, CDS_List& found, bool ordered, float x, float y);
