// The Lua 5.4 baseline the benchmarks measure the runner against: one Lua state with the standard
// libraries that runs a reference program (bench/reference/<name>, read at run time) and then
// times calls of the global functions it defined. Only the benchmarks link Lua.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct lua_State;

class LuaBaseline {
public:
    explicit LuaBaseline(const char* programName);
    // With string globals set before the program runs: for a program that mirrors what the
    // benchmark read from the runner (a grid as it was marked), so both sides work on the same data.
    LuaBaseline(const char* programName, const std::vector<std::pair<std::string, std::string>>& globals);
    ~LuaBaseline();
    LuaBaseline(const LuaBaseline&) = delete;
    LuaBaseline& operator=(const LuaBaseline&) = delete;

    // Empty while the program loaded and ran; else what went wrong.
    const std::string& Error() const { return error_; }

    // Calls the global function with one integer argument and returns the seconds of CPU time the
    // call took (the clock of the paired rounds);
    // a failed call records its error and takes 0.
    double Time(const char* function, int64_t argument);

private:
    lua_State* state_;
    std::string error_;
};
