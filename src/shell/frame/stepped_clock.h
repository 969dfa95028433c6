// A test aid: ZOROVE_STEPPED_CLOCK=1 in the environment, read once as start-up chooses the frame
// clock, makes the frame driver's clock a counter that only the driver's sleeps move on, each by
// what it was asked, so a run plays as fast as the machine can and never waits on the wall clock.
// Frames, room speeds and what the game reads of the frame clock (delta_time, fps, the time
// sources) stay as a run on the real clock would see them at its room speed; current_time,
// get_timer and the graphics frame's own timings stay on the real clock. Main thread only.
// Invariant: the counter never goes back.
#pragma once

// Puts in the stepped clock when the environment asks for it, else leaves the clock in force.
void SteppedClock_ChooseAtStartUp();
