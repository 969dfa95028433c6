// A small compiled game of the tests' own, written the way generated game code uses the runner:
// its link (records and function table), builtins it expects the runner to have registered, an
// event function and two scripts. LinkTest registers the builtins and variables, loads the link
// and binds it as the loader does.
#pragma once

#include "core/gc/collector_test_support.h"
#include "rooms/rooms/room.h"
#include "script/code/game_link.h"
#include "script/instances/instance.h"

#include <string>
#include <vector>

namespace test_game {

extern LinkRecord score, hp, trail, hits, x, fixedVariable;
extern LinkRecord add, visit, fail;
extern LinkRecord outer, inner;
extern LinkFunctionEntry functions[2];

bool Fill(GameLink* link);

// What the builtins saw: (self id, other id) per visit; the trace and builtin name at the throw.
struct Observed {
    std::vector<std::pair<int32_t, int32_t>> visits;
    std::vector<std::string> trace;
    std::string builtinName;
};
extern Observed observed;

// hp -= 1; x = test_add(x, 10); var trail = [x, hp]; with (all) { hits += 1; test_visit(); }
// self.trail = trail
void PlayerStep(KWObjectBase* self, KWObjectBase* other);

// var kept = [1, 2]; global.score = kept; return scr_inner(argument0) through its function id
RValue* ScrOuter(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// with (all) test_throw(argument0)
RValue* ScrInner(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);

}  // namespace test_game

// The runner's side for the test game: its builtins and builtin variables registered, its scripts
// in the script table, objects defined (obj_boss derives from obj_enemy), a current room, and the
// link loaded and bound.
class LinkTest : public CollectorTest {
protected:
    static constexpr int32_t ObjPlayer = 0;
    static constexpr int32_t ObjEnemy = 1;
    static constexpr int32_t ObjBoss = 2;

    void SetUp() override;
    void TearDown() override;

    // A definition in the object table; a parent must be defined first.
    static void DefineObject(int32_t index, const char* name, int32_t parentIndex);

    // A new instance in its object's lists, the id map and the room's active list by depth,
    // with hp 3 and hits 0.
    CInstance* Spawn(int32_t id, int32_t objectIndex, float xPosition = 0);

    static double NumberOf(KWObjectBase* object, const LinkRecord& record);

    CRoom room;
    CScript outerScript;
    CScript innerScript;
    std::vector<CScript*> scriptTable;
    char outerName[10] = "scr_outer";
    char innerName[10] = "scr_inner";
    std::vector<char*> scriptNameTable;
};
