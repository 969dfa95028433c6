// The sweep of the builtin table with hostile arguments. Every registered builtin but the few of
// BuiltinSweep_Exclusions is called with every argument count from 0 to its largest plus 2, each
// argument in turn taking each value of the hostile table while the others hold an ordinary one,
// then with seeded random mixes; the families' builtins are called on containers and assets made
// with hostile sizes. A call passes when it returns, or raises its script error, within its bound
// of the thread's CPU time; a signal or a sanitizer report ends the process, which the caller sees
// (the caller's hook is told every call before it runs, so a crash can be placed). The sweep test
// runs it inside a running game of each runtime, the builtin_sweep fuzz target with its choices
// taken from the input's bytes. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CInstance;

struct SweepExclusion {
    std::string_view name;
    std::string_view reason;
};

// The builtins never swept, each with why.
const std::vector<SweepExclusion>& BuiltinSweep_Exclusions();

// A builtin whose honest cost grows with a huge argument, and the CPU time one call may take in a
// release build. `machineSeconds`, where given, times the same work in plain C++; it runs only for
// a call over its bound, and a call within four times that time then is no finding: a machine
// slow at that work right then (the kernel faulting memory in under pressure) is not the builtin.
struct SweepBound {
    std::string_view name;
    double seconds;
    std::string_view reason;
    double (*machineSeconds)() = nullptr;
};
const std::vector<SweepBound>& BuiltinSweep_Bounds();

struct SweepFinding {
    std::string call;
    std::string what;
};

enum class SweepFamilyKind {
    Grids,       // created, resized and read from text with hostile sides
    Containers,  // lists, maps, stacks, queues and priority queues: empty, filled, read from hostile texts
    Buffers,     // every kind and alignment at hostile sizes
    Surfaces,    // hostile sides
    Assets,      // motion grids, vertex buffers, tilemaps, cameras, paths, particle systems and types,
                 // arrays; sprites read from a surface, each merged into itself up to the sprite bound
    // Each family at its largest, its builtins given arguments spanning it whole: a grid at the
    // cell cap; a list, priority queue and array of the cap's count of values and a map of a
    // sixteenth of it (the containers' own bound, 2^31 - 1 slots, is more memory than a machine
    // gives); a buffer of the largest size; a surface of the largest side.
    LargestGrid,
    LargestListAndMap,
    LargestPriorityAndArray,
    LargestBuffer,
    LargestSurface,
    Multiplying,     // the builders given arguments that multiply each other, a result just within
                     // the longest text or container and one past it
};

// A value choice: a row of the hostile table, the ordinary value, or (in a family's calls) the
// family's handle itself, as the source of an operation whose destination it is.
inline constexpr int32_t kSweepOrdinary = -1;
inline constexpr int32_t kSweepHandle = -2;

class BuiltinSweep {
public:
    // `self` is the instance the builtins run in (also their other); a call taking more of the
    // thread's CPU time than a release build's bound (0.25 s, or the builtin's own) times
    // `slowdown`, how many times slower this build runs, is a finding, unless the call is within
    // four times that and the same call run again is within it, or its bound's plain work times
    // the machine as slow as the call.
    BuiltinSweep(CInstance* self, double slowdown);
    ~BuiltinSweep();
    BuiltinSweep(const BuiltinSweep&) = delete;
    BuiltinSweep& operator=(const BuiltinSweep&) = delete;

    static int32_t HostileCount();
    static std::string_view HostileName(int32_t row);

    // The table's indices of the builtins swept, in table order.
    static std::vector<int32_t> SweptBuiltins();
    // The largest argument count a builtin is swept with before the extra two: its registered
    // count, or a few for one that takes any number.
    static int32_t LargestCount(int32_t index);

    // Every count from 0 to LargestCount + 2, each argument in turn through the hostile table.
    void SweepArguments(int32_t index);
    // `count` calls of random argument counts and values from the seed.
    void SweepRandom(int32_t index, uint64_t seed, int32_t count);
    // One call, each argument chosen by its entry (a hostile row or kSweepOrdinary).
    void CallChosen(int32_t index, std::span<const int32_t> choices);

    // A family over hostile sizes: each container or asset made, every builtin of its family is
    // called on it, its other arguments in turn through the rows that break sizes and indices and
    // the handle itself.
    // Every container and asset made is let go of.
    void SweepFamilies(SweepFamilyKind kind);

    // What the calls of one builtin left behind, let go of: containers, new instances (the
    // deactivated ones activated first), buffers, gifs, particle systems and types, a queued load
    // and the error state with the handler of uncaught errors, and a rollback session. Surfaces and surface targets stay, so the runner's own teardown meets
    // them as a game's would leave them.
    void PutBack();

    // Of the argument patterns a builtin takes beside a family at its largest, the calls take the
    // all-ordinary one and one in this many of the others: each builtin its own, in turn, so that
    // the builtins of a family still take every pattern between them.
    int32_t largestShare = 1;

    int64_t calls = 0;
    std::vector<SweepFinding> findings;
    // The CPU time of all calls of each builtin, by table index, and of the slowest call.
    std::vector<double> secondsByBuiltin;
    double slowestCall = 0;
    // Told of every call before it runs.
    void (*beforeCall)(const std::string& call) = nullptr;

private:
    struct Family;
    void Call(int32_t index, std::span<const int32_t> choices, const RValue* first);
    // One call of values the caller holds, described so in the findings.
    void CallWith(int32_t index, const std::vector<RValue>& args, const std::string& described);
    // The builtin run once on copies of `args`; the thread's CPU seconds it took. A native
    // exception's text goes to `nativeError`.
    double TimedCall(int32_t index, const std::vector<RValue>& args, std::string* nativeError);
    void MakeValue(int32_t choice, RValue* out);
    void SweepFamily(const Family& family, const RValue& handle, std::string_view made);
    void SweepGrids();
    void SweepContainers();
    void SweepBuffers();
    void SweepSurfaces();
    void SweepAssets();
    void SweepSprites();
    struct Largest;
    // Each builtin of the family called on the thing `largest` makes, its arguments beside it in
    // the patterns that span it whole; a call that shrank it is followed by a new one.
    void SweepAtLargest(const Largest& largest);
    // How many times smaller than the largest the families are made: 16 in a build this many
    // times slower (a sanitized one), whose sweep would otherwise pass its time.
    int64_t LargestShrink() const;
    void SweepLargest(SweepFamilyKind kind);
    void SweepMultiplying();
    std::string Describe(int32_t index, std::span<const int32_t> choices, const RValue* first) const;
    double BoundOf(std::string_view name) const;
    static double MachineBoundOf(std::string_view name);

    CInstance* self_;
    double slowdown_;
    // The ordinary value: 1 for the table's builtins, 0 (the first cell, index or byte) for the
    // families' arguments beside their handle.
    double ordinary_ = 1;
    RValue bigText_{};
    // Handles of destroyed containers, assets and instances, by name.
    std::vector<std::pair<std::string, RValue>> destroyed_;
    std::vector<CInstance*> firstInstances_;
    std::vector<int32_t> firstBuffers_;
    std::vector<int32_t> firstParticleSystems_;
    std::vector<int32_t> firstParticleTypes_;
};
