// How many times slower than the optimised build this build runs the runner's code: the sanitized
// builds (the address and undefined-behaviour sanitizers, or the thread sanitizer) about ten
// times. A test that bounds a call's CPU time allows this many times its release bound, and a
// generator runs this many times fewer of its seeded scenes, so each test program keeps within
// its time limit in every preset.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double kBuildSlowdown = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr double kBuildSlowdown = 10;
#else
inline constexpr double kBuildSlowdown = 1;
#endif
#else
inline constexpr double kBuildSlowdown = 1;
#endif
