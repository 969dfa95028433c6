// Running a code object with a self and an other, for the code that is not an object's event:
// room creation code, instance creation codes and global initialisation. Bytecode runs on the VM;
// the compiled form comes with the game's compiled code, and until then a compiled code object
// runs nothing. An error of the code is reported by the run itself, so the answer is always true.
// Main thread only.
#pragma once

class CCode;
class KWObjectBase;

bool Code_Execute(CCode* code, KWObjectBase* self, KWObjectBase* other);
