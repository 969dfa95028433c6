/*
 * Runs one frame of the game. MainLoopTick hands the frame to an override if there is one, or else
 * takes the pieces in order: clock, game load, input, UpdateStep, draw and collection. UpdateStep
 * records the previous positions and advances the animations before RunPasses goes through the
 * events and the motion. Work that events put off, such as activation, object and depth changes,
 * waits in lists that ProcessPendingInstances empties between passes. A pending room change cuts
 * the step short and also leaves out the draw and the collection.
 */
#include "shell/frame/tick.h"

#include "audio/engine/audio_frame.h"
#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/gc/garbage_collector.h"
#include "core/runtime/main_window_state.h"
#include "core/runtime/profiler.h"
#include "core/runtime/runner_state.h"
#include "draw/effects/effects_manager.h"
#include "draw/frame/room_draw.h"
#include "draw/particles/particles.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/textures/texture_load_manager.h"
#include "io/os/pause_event.h"
#include "io/video/video_playback.h"
#include "motion/physics/physics_world.h"
#include "net/debugger/debugger_link.h"
#include "net/sockets/network_poll.h"
#include "platform/system/child_process.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room.h"
#include "rooms/rooms/saved_game.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "sequences/playback/sequence_events.h"
#include "sequences/playback/sequence_frame.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_value.h"
#include "shell/events/event_dispatch.h"
#include "shell/events/event_passes.h"
#include "shell/frame/frame_driver.h"
#include "shell/frame/game_speed_timer.h"
#include "shell/input/input_state.h"
#include "shell/objects/collision_pass.h"
#include "shell/startup/options.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_frames.h"
#include "sprites/table/sprite_table.h"


int64_t TickTime = 0;
int64_t TickDelta = 0;
int32_t FrameCounter = 0;
bool ResizePending = false;

namespace {

constexpr int32_t OtherEvent_AnimationEnd = 7;
constexpr int32_t DrawEvent_WindowResize = 65;
constexpr int32_t StepSubtype_Normal = 0;
constexpr int32_t StepSubtype_Begin = 1;
constexpr int32_t StepSubtype_End = 2;

TickContext tickContext;
int64_t rollbackFrame = 0;
int64_t confirmedFrame = 0;

// The frame bar's colours of the tick's steps (vertex colours).
constexpr uint32_t kInputMarkerColour = 0xFF00FF00u;
constexpr uint32_t kUpdateMarkerColour = 0xFF0000FFu;
constexpr uint32_t kDrawMarkerColour = 0xFF00FFFFu;
constexpr uint32_t kScrollMarkerColour = 0xFF008080u;
constexpr uint32_t kCollectorMarkerColour = 0xFFFF0000u;

// Only -1 means that no change is pending; any other code stops the step.
bool RoomChangePending() { return PendingRoomCode != -1; }

// Every pass ends here: true when the step must stop for a room change.
bool PassEnds()
{
    // The lists are emptied before the test, so a pass that asks for a room change leaves no
    // pending work behind either.
    ProcessPendingInstances();
    return RoomChangePending();
}

void RemoveDestroyed()
{
    if (CurrentRoom != nullptr) CurrentRoom->RemoveDestroyedInstances(false);
}

// What the upkeep walk learns on its way, so that later passes need no walk of their own to find
// out whether there is work for them.
struct InstanceSurvey {
    bool timelineRunning = false;
    bool pathsExist = false;
};

InstanceSurvey RememberPositionsAndAnimate()
{
    InstanceSurvey survey;
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance != nullptr;) {
        // The next link is read before the animation-end event can run, so the walk does not
        // depend on what that event does to this instance.
        CInstance* next = instance->depthNext;
        instance->xPrevious = instance->x;
        instance->yPrevious = instance->y;
        if (CInstancePathAndTimeline* extra = instance->pathAndTimeline) {
            extra->pathPositionPrevious = extra->pathPosition;
            survey.pathsExist |= extra->pathIndex >= 0;
        }
        // Comes after the previous position is stored, so a move made in the animation-end event
        // shows as a difference from xPrevious and yPrevious. The timeline flag is read
        // afterwards, so a timeline started in that event counts in this step.
        Update_AdvanceAnimation(instance);
        survey.timelineRunning |= (instance->flags & InstanceFlag_TimelineRunning) != 0;
        instance = next;
    }
    return survey;
}

// Steps per second: the game-wide speed in the new runtime, else the room's own speed, or 60
// without a room.
double GameRate() { return NewRuntime ? GameSpeed.GetFPS() : double(CurrentRoom ? CurrentRoom->speed : 60); }

void MoveInstances()
{
    int64_t serial = EventPass_Begin();
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->depthNext;
        if (!(instance->flags & InstanceFlags_Inactive)) {
            instance->ApplyFrictionGravity();
            // AdvancePath stands first in the condition, so an instance stamped later than this
            // pass still moves along its path but gets no path-end event.
            if (instance->AdvancePath() && instance->creationPassStamp <= serial)
                PerformEventSafe(instance, instance, EventType_Other, OtherEvent_PathEnd);
            // Position and speed are read only now, so what friction, gravity, the path and its
            // end event changed goes into this move. An x of 100 with an hSpeed of 4 becomes 104.
            instance->SetPosition(instance->x + instance->hSpeed, instance->y + instance->vSpeed);
        }
        instance = next;
    }
}

void MotionPass(bool pathsExist)
{
    // In a room with a physics world MoveInstances does not run at all. The world's step gets the
    // rate and whether the survey found an instance on a path.
    if (CurrentRoom->physicsWorld != nullptr) {
        const ProfileScope section(ProfileKind_Section, ProfileSection_PhysicsWorldUpdate);
        PhysicsWorld_Step(CurrentRoom->physicsWorld, GameRate(), pathsExist);
    } else {
        const ProfileScope section(ProfileKind_Section, ProfileSection_HandleInstanceMovement);
        MoveInstances();
    }
}

void SequencesAndStep(int32_t subtype)
{
    Sequences_RoomEvent(EventType_Step, subtype);
    StepEventPass(subtype);
}

void ResizeEvents()
{
    if (!ResizePending) return;
    // Cleared before the events run, so a resize that arrives during them stays set and is served
    // in the next step.
    ResizePending = false;
    RemoveDestroyed();
    PerformEventAllInstances(EventType_Draw, DrawEvent_WindowResize);
    // Pending changes are completed before the second removal, which takes out the instances that
    // the resize events destroyed.
    ProcessPendingInstances();
    RemoveDestroyed();
}

// The passes after the per-instance upkeep, in the order game code observes them.
void RunPasses(const InstanceSurvey& survey)
{
    SequencesAndStep(StepSubtype_Begin);
    if (PassEnds()) return;
    NetworkPoll();
    if (PassEnds()) return;
    // The survey dates from before the begin step event. If no timeline ran then, one started by
    // this step's events waits for the next step.
    if (survey.timelineRunning) {
        TimelinePass();
        if (PassEnds()) return;
    }
    TimeSourcePass();
    if (PassEnds()) return;
    AlarmPass();
    if (PassEnds()) return;
    KeyboardPass();
    if (PassEnds()) return;
    JoystickPass();
    if (PassEnds()) return;
    MousePass();
    if (PassEnds()) return;
    FX_Step(CurrentRoom);
    Sequences_UpdateRoom(CurrentRoom);
    SequencesAndStep(StepSubtype_Normal);
    if (PassEnds()) return;
    Sequences_PostFrameEvents();
    MotionPass(survey.pathsExist);
    if (PassEnds()) return;
    BoundaryPass();
    if (PassEnds()) return;
    AsyncPoll();
    if (PassEnds()) return;
    // The same split as in MotionPass: this pass runs only without a physics world. It follows the
    // motion, so it sees the instances where they have moved to.
    if (CurrentRoom->physicsWorld == nullptr) {
        Collision_StepPass();
        if (PassEnds()) return;
    }
    SequencesAndStep(StepSubtype_End);
    if (PassEnds()) return;
    // Reached only when no pass asked for a room change, so particles stand still in a step that
    // was cut short.
    ParticleSystems_StepAll();
}

void ApplyActivationChanges()
{
    if (Run_ActivationChangeList.empty()) return;
    if (CurrentRoom != nullptr) CurrentRoom->ApplyActivationChanges();
    // Cleared even without a room to apply the changes to, so no entry is left for a later room.
    PendingList_Clear(Run_ActivationChangeList);
}

void CompleteObjectChanges()
{
    // A change's own bookkeeping never adds to the list; take it whole first all the same.
    std::vector<CInstance*> changed = PendingList_Take(ChangedObjectInstances);
    for (CInstance* instance : changed) instance->CompleteObjectChange();
}

// The window's active state, not the keyboard focus: a back end that never hands out the focus
// (the offscreen driver) counts its window as active.
bool MainWindowActive() { return MainWindow.handle != nullptr && PlatformWindow_IsActive(MainWindow.handle); }

}  // namespace

TickContext* Run_GetTickContext() { return &tickContext; }
void Run_SetTickOverride(void (*override)(TickContext*)) { tickContext.override = override; }
void Run_SetRollbackRunning(bool running) { tickContext.rollbackFlag = running; }
bool Run_IsRollbackRunning() { return tickContext.rollbackFlag; }
void Run_SetRollbackFrame(int64_t frame) { rollbackFrame = frame; }
int64_t Run_GetRollbackFrame() { return rollbackFrame; }
void Run_SetConfirmedFrame(int64_t frame) { confirmedFrame = frame; }
int64_t Run_GetConfirmedFrame() { return confirmedFrame; }

// The pass gets the old value, and the counter is already one higher while it runs. For a pass
// with serial 7 the counter stands at 8, so an instance stamped 8 fails the test of
// EventPass_Reaches and has to wait for a later pass.
int64_t EventPass_Begin() { return EventPassSerial++; }

bool EventPass_Reaches(const CInstance* instance, int64_t serial)
{
    return !(instance->flags & InstanceFlags_Inactive) && instance->creationPassStamp <= serial;
}

void TickBeginPiece()
{
    int64_t now = FrameDriver_Now();
    // Needs the old TickTime, so it comes before the store. A clock of 1016667 after 1000000 gives
    // a delta of 16667 microseconds.
    TickDelta = now - TickTime;
    TickTime = now;
    RenderStates.ApplyAll();
}

void TickInputPiece()
{
    const FrameMarkerScope marker("IO&Kiwa", kInputMarkerColour);
    IO_Update();
    UpdatePauseEventFlag();
    // URL openers are never waited for; they are reaped here once they end.
    ChildProcess_ReapDetached();
}

void TickDrawPiece()
{
    // With a room change pending nothing is drawn or scrolled, and FrameCounter does not move.
    if (RoomChangePending()) return;
    TextureLoadManager::Update();
    // Takes out what the step's events destroyed before anything is drawn.
    RemoveDestroyed();
    // Turning automatic drawing off leaves out only Draw_Frame; scrolling, video and the frame
    // counter go on.
    if (AutomaticDraw) {
        {
            const FrameMarkerScope marker("Draw", kDrawMarkerColour);
            Draw_Frame();
        }
        ProcessPendingInstances();
    }
    if (CurrentRoom != nullptr) {
        const FrameMarkerScope marker("Scroll", kScrollMarkerColour);
        CurrentRoom->ScrollBackgrounds();
    }
    Video_Tick();
    ProcessPendingInstances();
    ++FrameCounter;
}

void TickCollectPiece()
{
    if (RoomChangePending()) return;
    const FrameMarkerScope marker("Garbage Collector", kCollectorMarkerColour);
    GC_Collect(-1);
}

void MainLoopTick()
{
    // Under an override nothing below runs, not even the clock reading, so TickTime and TickDelta
    // stand still unless the override calls TickBeginPiece.
    if (tickContext.override != nullptr) {
        tickContext.override(&tickContext);
        return;
    }
    TickBeginPiece();
    GameLoad_Read();
    TickInputPiece();
    // The clock and input pieces have already run, so a frozen game goes on taking input and
    // TickDelta does not pile up over the freeze. The update, the draw and the collection are left
    // out.
    if (Options.freezeOnFocusLoss && !MainWindowActive()) return;
    {
        const FrameMarkerScope marker("Update", kUpdateMarkerColour);
        UpdateStep();
    }
    TickDrawPiece();
    TickCollectPiece();
}

void UpdateStep()
{
    if (CurrentRoom == nullptr) return;
    ResizeEvents();
    // Follows the resize events, so a move made in them is already part of the previous position.
    InstanceSurvey survey = RememberPositionsAndAnimate();
    if (NewRuntime) CurrentRoom->UpdateLayers(GameSpeed.GetFPS());
    RunPasses(survey);
}

void Run_UpdateStepHook(TickContext*) { UpdateStep(); }

void ProcessPendingInstances()
{
    const ProfileScope section(ProfileKind_Section, ProfileSection_UpdateActiveLists);
    // DepthResort goes by the deactivated flag to tell which list an instance is in, so the moves
    // between the lists come first.
    ApplyActivationChanges();
    CompleteObjectChanges();
    if (!Run_DepthChangeList.empty()) DepthResort();
    ParticleSystems_ApplyQueuedDepths();
    Audio_PollStreams();
}

// Deactivated instances sit in the room's inactive list, so only the others are taken out of the
// active list and put back by depth; destroyed ones stay in it until they are removed.
void DepthResort()
{
    // Taken before the room is tested, so the list ends up empty even without a room.
    std::vector<CInstance*> changed = PendingList_Take(Run_DepthChangeList);
    if (CurrentRoom == nullptr) return;
    if (NewRuntime) {
        for (CInstance* instance : changed) LayerUpdateInstanceDepth(CurrentRoom, instance);
        return;
    }
    std::erase_if(changed, [](CInstance* instance) { return (instance->flags & InstanceFlag_Deactivated) != 0; });
    CurrentRoom->ResortInstances(changed);
}

namespace {

// The message keys of the sprite's own sequence that the instance's frame passed, queued for the
// sprite-message delivery after the step event; the frames are placed on the sequence by its
// sprite-frames track. An index that did not move passes no key.
void QueueSpriteMessages(const CInstance* instance, float previousIndex, float step)
{
    const CSprite* sprite = Sprite_GetByIndex(instance->spriteIndex);
    if (sprite == nullptr || sprite->sequence == nullptr || instance->imageIndex == previousIndex) return;
    float from = previousIndex, to = instance->imageIndex, previousHead = 0, head = 0;
    if (!Sprite_PlaceOnFramesTrack(instance->spriteIndex, from, previousHead) ||
        !Sprite_PlaceOnFramesTrack(instance->spriteIndex, to, head))
        return;
    const CSequence* sequence = sprite->sequence;
    // The direction comes from the step's sign, since comparing the two heads would mislead at a
    // wrap. A step of 1 from 7.5 in an eight-frame sprite ends at 0.5, behind the old index
    // although playback ran forward.
    Sequence_QueueMessageEvents(sequence, instance->id, GameRate(), sequence->playbackSpeed, step < 0 ? -1.0f : 1.0f,
        previousHead, head);
}

}  // namespace

void Update_AdvanceAnimation(CInstance* instance)
{
    float step = instance->imageSpeed;
    if (NewRuntime && Sprite_Exists(instance->spriteIndex)) {
        SpritePlayback playback = Sprite_GetPlayback(instance->spriteIndex);
        double rate = GameRate();
        // Speed type 1 counts frames per game step. Otherwise the speed is per second and is
        // divided by the rate: speed 15 at 60 steps per second, with an imageSpeed of 1, moves the
        // index by 0.25. A rate of 0 leaves the step at imageSpeed.
        if (playback.speedType == 1)
            step = instance->imageSpeed * playback.speed;
        else if (rate != 0)
            step = float(instance->imageSpeed * playback.speed / rate);
    }
    const float previousIndex = instance->imageIndex;
    instance->imageIndex += step;
    float count = float(Sprite_GetImageCount(instance->spriteIndex));
    // Without images there is nothing to wrap around, so the index keeps its advance and no event
    // follows.
    if (count <= 0) return;
    bool ended = true;
    // Reaching the count already wraps. With four frames 3.75 plus 0.5 becomes 0.25, and backwards
    // 0.25 minus 0.5 becomes 3.75; both end the animation.
    if (instance->imageIndex >= count) {
        instance->imageIndex -= count;
    } else if (instance->imageIndex < 0) {
        instance->imageIndex += count;
    } else {
        ended = false;
    }
    // Queued before the animation-end event, whose code could set another imageIndex or sprite and
    // so change which keys seem passed.
    if (NewRuntime) QueueSpriteMessages(instance, previousIndex, step);
    if (ended) PerformEventSafe(instance, instance, EventType_Other, OtherEvent_AnimationEnd);
}
