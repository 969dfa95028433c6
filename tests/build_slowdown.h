// How many times slower than the optimised build this build runs the runner's code: the sanitized
// builds (the address and undefined-behaviour sanitizers, or the thread sanitizer) about ten
// times. A test that bounds a call's CPU time allows this many times its release bound, and a
// generator runs this many times fewer of its seeded scenes, so each test program keeps within
// its time limit in every preset.
#pragma once

#include "platform/system/sanitized_build.h"

inline constexpr double kBuildSlowdown = kAddressSanitizedBuild || kThreadSanitizedBuild ? 10 : 1;
