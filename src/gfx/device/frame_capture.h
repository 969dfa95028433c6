// A test aid: ZOROVE_CAPTURE_FRAME=N:FILE, read once on the first frame, makes the N-th room draw
// (counted from 1) be read back from the device render target when its frame ends, after the
// debug overlay has drawn over it, and written to FILE as a binary PAM image (P7, RGB_ALPHA, rows
// from the top), then one console line names the file. Nothing else reads the variable. Main
// thread only.
#pragma once

// Counts a finished room draw; the one asked for is captured at the end of its frame.
void FrameCapture_AfterRoomDraw();

// Called by the frame's end once everything, the overlay included, is drawn.
void FrameCapture_AtFrameEnd();
