#include "game/game_link.h"

#include "core/errors/stack_trace.h"

namespace {

// Stands for every function until its own code replaces it: an event, script or creation code
// that has no effect, so every code index the game data names is bound.
RValue* Placeholder(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    return result;
}

LinkFunctionEntry functionTable[] = {
#define ZOROVE_CODE(name) {#name, Placeholder, nullptr},
#include "game/code_list.inc"
#undef ZOROVE_CODE
};

// The game names no variable or builtin yet; both lists hold only their terminator.
LinkRecord* variableRecords[] = {nullptr};
LinkRecord* builtinRecords[] = {nullptr};

}  // namespace

bool Game_FillLink(GameLink* link)
{
    link->builtInData = nullptr;
    link->builtInDataSize = 91347504;
    link->ownVariableCount = 127;
    link->instanceSlotCount = 127;
    link->functionCount = GameFunctionCount;
    link->variableRecords = variableRecords;
    link->builtinRecords = builtinRecords;
    link->functionTable = functionTable;
    link->stackTraceHead = &StackTraceHead;
    return false;
}
