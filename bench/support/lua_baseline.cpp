/*
 * Owns one Lua state: construction sets the string globals and then runs the reference program,
 * and each timing looks up a global function and measures a protected call to it in CPU time.
 */
#include "support/lua_baseline.h"

#include "support/paired_rounds.h"

#include <lua.hpp>

LuaBaseline::LuaBaseline(const char* programName) : LuaBaseline(programName, {}) {}

LuaBaseline::LuaBaseline(const char* programName, const std::vector<std::pair<std::string, std::string>>& globals)
    : state_(luaL_newstate())
{
    luaL_openlibs(state_);
    for (const auto& [name, text] : globals) {
        lua_pushlstring(state_, text.data(), text.size());
        lua_setglobal(state_, name.c_str());
    }
    const std::string path = std::string(ZOROVE_BENCH_REFERENCE_DIR) + "/" + programName;
    if (luaL_dofile(state_, path.c_str()) != LUA_OK) error_ = lua_tostring(state_, -1);
}

LuaBaseline::~LuaBaseline() { lua_close(state_); }

double LuaBaseline::Time(const char* function, int64_t argument)
{
    lua_getglobal(state_, function);
    lua_pushinteger(state_, argument);
    // The clock starts after the lookup and the push, so only the call is timed.
    const double start = CpuSeconds();
    const int status = lua_pcall(state_, 1, 1, 0);
    const double end = CpuSeconds();
    if (status != LUA_OK) {
        // Copied before the pop, since Lua may free the string once it leaves the stack.
        error_ = lua_tostring(state_, -1);
        lua_pop(state_, 1);
        return 0;
    }
    lua_pop(state_, 1);
    return end - start;
}
