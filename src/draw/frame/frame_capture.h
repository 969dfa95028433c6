// A test aid: ZOROVE_CAPTURE_FRAME=N:FILE, read once on the first frame, makes the end of the
// N-th room draw (counted from 1) read the device render target back and write it to FILE as a
// binary PAM image (P7, RGB_ALPHA, rows from the top), then print one console line naming the
// file. Nothing else reads the variable. Main thread only.
#pragma once

void FrameCapture_AfterFrame();
