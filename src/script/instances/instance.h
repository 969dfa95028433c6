// CInstance: an instance of an object in a room (object kind 1): its record, construction,
// teardown and list membership. Its events, collisions and commands belong to the shell.
// The room owns it through its lists and the collector owns its memory; PrepareFree cuts every
// main-thread link, so that the teardown on the collector thread touches only the instance.
#pragma once

#include "core/objects/kw_object_base.h"
#include "core/runtime/runner_options.h"
#include "script/instances/instance_table.h"
#include "script/instances/oriented_box.h"
#include "sprites/table/sprite_table.h"

#include <cstdint>

class CCode;
class CInstance;
class CObjectDef;
class CPhysicsObject;
class CRoom;
struct CRoomInstanceList;
class CSkeletonInstance;
class IBuffer;

// The legacy collision option: whole-pixel boxes whose right and bottom are the last covered
// pixel.
inline bool Instance_PixelRoundedBoxes() { return Options.pixelRoundedBoxes; }

// A membership of one of the runner's instance lists: circular and doubly linked through a
// sentinel, which is a link of its own with no instance. A free link points at itself.
struct CInstanceLink {
    CInstanceLink* next = this;
    CInstanceLink* previous = this;
    CInstanceLink* list = nullptr;  // the sentinel of the list holding this link
    CInstance* instance = nullptr;

    CInstanceLink() = default;
    CInstanceLink(const CInstanceLink&) = delete;
    CInstanceLink& operator=(const CInstanceLink&) = delete;

    void Append(CInstanceLink* sentinel);
    void Unlink();
};

// The with-statement target list.
extern CInstanceLink WithTargetList;

// Created by the first path or timeline setter.
struct CInstancePathAndTimeline {
    int32_t pathIndex = -1;
    float pathPosition = 0;
    float pathPositionPrevious = 0;
    float pathSpeed = 0;
    float pathScale = 0;
    float pathOrientation = 0;
    int32_t pathEndAction = 0;
    float pathXStart = 0;
    float pathYStart = 0;
    int32_t timelineIndex = -1;
    float timelinePositionPrevious = 0;
    float timelinePosition = 0;
    float timelineSpeed = 1.0f;
};

class CInstance : public KWObjectBase {
public:
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectList);
    ~CInstance() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;
    void PrepareFree() override;

    // Motion: speed and direction stay coupled with hspeed and vspeed; every change marks the
    // box out of date and queues the instance for the collision tree.
    void SetSpeed(float value);
    void SetDirection(float value);
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    void ComputeHVSpeed();
    void ComputeSpeedDirection();
    void AddMotion(float towards, float amount);
    void ApplyFrictionGravity();
    void SetPosition(float newX, float newY);

    void SetImageXScale(float value);
    void SetImageYScale(float value);
    void SetImageAngle(float value);
    void UpdateSimpleDrawFlag();
    void SetMaskIndex(int32_t index);
    void SetSpriteIndex(int32_t index);
    CSkeletonInstance* GetSkeletonInstance();
    float GetImageIndex();
    int32_t GetImageNumber();
    // The depth of self when it is an instance, else the current draw depth.
    static float GetDrawDepth(const KWObjectBase* self);

    int32_t GetAlarm(int32_t index) const;
    void SetAlarm(int32_t index, int32_t value);

    CInstancePathAndTimeline* PathAndTimeline();
    void SetPathIndex(int32_t value);
    void SetPathPosition(float value);
    void SetPathPositionPrevious(float value);
    void SetPathSpeed(float value);
    void SetPathScale(float value);
    void SetPathOrientation(float value);
    void SetPathEndAction(int32_t value);
    void SetPathXStart(float value);
    void SetPathYStart(float value);
    void SetTimelineIndex(int32_t value);
    void SetTimelinePosition(float value);
    void SetTimelinePositionPrevious(float value);
    void SetTimelineSpeed(float value);
    void StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative, int32_t endAction);
    // True when an end of the path was reached in this step.
    bool AdvancePath();

    void SetObjectIndex(int32_t index, bool addToObjectList);
    void ChangeObject(int32_t index);
    void CompleteObjectChange();
    void ResetPhysicsBody(CRoom* room);
    void CopyFrom(const CInstance& source, bool addToObjectList);
    void SetSequenceInstance(KWObjectBase* sequence);
    // Clears the deactivated flag; an instance still stored in the room's deactivated list is
    // entered once into the activation changes of the pass, for the room to move it.
    void Activate();
    void Deactivate();

    // The sprite of the mask index, else of the sprite index; null when neither exists.
    const CSprite* MaskSprite() const;
    void ComputeBoundingBox(bool updateTree);
    SpriteBox Box() const { return {boundingBox[0], boundingBox[1], boundingBox[2], boundingBox[3]}; }
    OrientedBox GetOrientedBox() const;
    bool CollideInstance(CInstance* other, bool updateBoxes);
    bool CollideInstancePrecise(CInstance* other, bool precise);
    bool CollidePoint(float px, float py, bool precise);
    bool CollideRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollideEllipse(float x1, float y1, float x2, float y2, bool precise);
    bool CollideLine(float x1, float y1, float x2, float y2, bool precise);

    void AddToWithList();
    bool AddToWithListOnce();

    // The instance's record in a saved game or stored room (instance_record.cpp). Reading keeps
    // the live instance's list bits (layer, collision tree, inactive list, object changed) and
    // answers false when the record ends early or states more members than its bytes can hold.
    void Serialise(IBuffer* buffer);
    bool Deserialise(IBuffer* buffer, bool relink);

    // Takes the instance out of the pending lists, the collision index and its object's instance
    // lists, clearing its object pointer (a caller that moves the instance restores it).
    void Unlink();
    // Frees the physics object, as leaving the collector's roots or the instance's end asks.
    void FreePhysicsObject();

    int64_t creationPassStamp = 0;  // the event-pass serial when the instance was created
    CObjectDef* objectDefinition = nullptr;
    CPhysicsObject* physicsObject = nullptr;
    CSkeletonInstance* skeletonInstance = nullptr;
    KWObjectBase* sequenceInstance = nullptr;
    uint32_t flags = InstanceFlag_DrawnBySequence;
    int32_t id = 0;
    int32_t objectIndex = 0;
    int32_t spriteIndex = 0;
    // Beside the fields above, the ones game code reads and writes on every step: together they
    // take as few cache lines as the instance's alignment allows.
    float x = 0;
    float y = 0;
    float hSpeed = 0;
    float vSpeed = 0;
    float animationBaseIndex = 0;
    float loadedImageIndex = 0;
    float animationSpeedScale = 1.0f;
    float imageIndex = 0;
    float imageSpeed = 1.0f;
    float imageXScale = 1.0f;
    float imageYScale = 1.0f;
    float imageAngle = 0;
    float imageAlpha = 1.0f;
    uint32_t imageBlend = 0xFFFFFF;
    float xStart = 0;
    float yStart = 0;
    float xPrevious = 0;
    float yPrevious = 0;
    float direction = 0;
    float speed = 0;
    float friction = 0;
    float gravityDirection = 270.0f;
    float gravity = 0;
    float boundingBox[4] = {};  // left, top, right, bottom
    int32_t alarms[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    CInstancePathAndTimeline* pathAndTimeline = nullptr;
    CCode* creationCode = nullptr;
    CCode* preCreateCode = nullptr;
    CObjectDef* previousObjectDefinition = nullptr;
    int32_t layer = -1;
    int32_t maskIndex = -1;
    CInstance* depthPrevious = nullptr;
    CInstance* depthNext = nullptr;
    const CRoomInstanceList* roomList = nullptr;  // the room list the depth links are in, if any
    uint64_t linkedAt = 0;  // when it was last linked into a room list; later links count higher
    CInstanceLink updateLink;  // in the collision tree's update list
    CInstanceLink checkLink;   // in the collision pass's check list
    CInstanceLink withLink;
    float depth = 0;
    float sortedDepth = 0;
    float skeletonFrameCount = -1.0f;
    int32_t collisionPassStamp = -1;
    int64_t managedDestroyFrame = 0;  // the rollback frame whose confirmation carries out the destroy
    // Bits 0-1: the mouse is over the instance (1) or not (2); bits 2-3: which of them changed.
    uint16_t mouseOverState = 0;
    uint8_t pendingLists = 0;  // marks of the pass-wide lists that hold it (PendingList_Mark)

private:
    // Set once CutLinks has run: the collector thread's delete must not touch main-thread lists.
    bool linksCut = false;

    void MarkMoved();
    // The box of the mask sprite relative to the instance, scaled (right and bottom exclusive).
    SpriteBox LocalBox(const CSprite* sprite) const;
    // The skeleton's posed box as the bounding box, when the skeleton gives one.
    void PoseSkeleton();
    bool Collidable() const;
    void CopyMembersFrom(const CInstance& source);

    // Unlink, and lets go of everything else that ties the instance to the main thread.
    void CutLinks();
};

// None of the inactive flags set: the instance walks and object lookups reach.
inline bool Instance_IsActive(const CInstance* instance) { return (instance->flags & InstanceFlags_Inactive) == 0; }
