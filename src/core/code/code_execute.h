// Running a code object with a self and an other, for the code that is not an object's event:
// room creation code and instance creation codes. The code-object runner is not built yet, so
// nothing runs and the answer is true. Main thread only.
#pragma once

class CCode;
class KWObjectBase;

bool Code_Execute(CCode* code, KWObjectBase* self, KWObjectBase* other);
