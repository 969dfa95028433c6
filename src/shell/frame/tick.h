// The tick: the game's work for one frame, run by the frame driver under the runner lock: input,
// UpdateStep (every event pass and the motion in a fixed order, with the deferred instance
// operations after each pass), the draw, scrolling, the frame counter and a collector step. A
// rollback session may replace the whole tick and call its pieces itself. Main thread only.
// Invariant: after every pass the pending instance lists are empty again, and no pass starts
// while a room change is pending.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

struct TickContext {
    bool rollbackFlag = false;
    void (*override)(TickContext* context) = nullptr;
};

TickContext* Run_GetTickContext();
void Run_SetTickOverride(void (*override)(TickContext* context));
void Run_SetRollbackRunning(bool running);
bool Run_IsRollbackRunning();
void Run_SetRollbackFrame(int64_t frame);
int64_t Run_GetRollbackFrame();
void Run_SetConfirmedFrame(int64_t frame);
int64_t Run_GetConfirmedFrame();

extern int64_t TickTime;     // the clock at the previous tick
extern int64_t TickDelta;    // microseconds between the last two ticks
extern int32_t FrameCounter; // drawn ticks
extern bool ResizePending;

// The serial of a pass that starts now.
int64_t EventPass_Begin();
// Whether an instance receives the events of a pass begun at `serial`.
bool EventPass_Reaches(const CInstance* instance, int64_t serial);

void MainLoopTick();
void UpdateStep();
void Run_UpdateStepHook(TickContext* context);
void TickBeginPiece();
void TickInputPiece();
void TickDrawPiece();
void TickCollectPiece();

void ProcessPendingInstances();
void DepthResort();
void Update_AdvanceAnimation(CInstance* instance);
