// CInstance: an instance of an object in a room (object kind 1): its record, construction,
// teardown and list membership. Its events, collisions and commands belong to the shell.
// The room owns it through its lists and the collector owns its memory; PrepareFree cuts every
// main-thread link, so that the teardown on the collector thread touches only the instance.
#pragma once

#include "core/objects/kw_object_base.h"

#include <cstdint>

class CCode;
class CInstance;
class CObjectDef;
class CPhysicsObject;
class CSkeletonInstance;

constexpr uint32_t InstanceFlag_InCollisionTree = 0x8000;
constexpr uint32_t InstanceFlag_DrawnBySequence = 0x1000000;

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

    void SetObjectIndex(int32_t index, bool addToObjectList);
    void SetSequenceInstance(KWObjectBase* sequence);
    // Clears the deactivated flag; an instance still stored in the room's deactivated list is
    // entered once into the activation changes of the pass, for the room to move it.
    void Activate();
    CInstancePathAndTimeline* PathAndTimeline();

    void AddToWithList();
    bool AddToWithListOnce();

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
    float x = 0;
    float y = 0;
    float xStart = 0;
    float yStart = 0;
    float xPrevious = 0;
    float yPrevious = 0;
    float direction = 0;
    float speed = 0;
    float friction = 0;
    float gravityDirection = 270.0f;
    float gravity = 0;
    float hSpeed = 0;
    float vSpeed = 0;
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
    CInstanceLink pendingLinkA;
    CInstanceLink pendingLinkB;
    CInstanceLink withLink;
    float depth = 0;
    float sortedDepth = 0;
    float skeletonFrameCount = -1.0f;
    int32_t collisionPassStamp = -1;
    // Bits 0-1: the mouse is over the instance (1) or not (2); bits 2-3: which of them changed.
    uint16_t mouseOverState = 0;

private:
    // Unlink, and lets go of everything else that ties the instance to the main thread.
    void CutLinks();
};
