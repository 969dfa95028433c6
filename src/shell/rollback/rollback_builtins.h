// The rollback builtins and read-only variables: the "Multiplayer.." module registers the
// functions (their order is their ids), and the variables come last in the variable table.
#pragma once

void Rollback_RegisterBuiltins();
void RollbackVariables_Register();
