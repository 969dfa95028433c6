// Setting an instance's object.
#include "core/instance.h"

// The object definitions are not loaded yet, so the index finds no definition and the instance
// keeps its own settings.
void CInstance::SetObjectIndex(int32_t index, bool)
{
    objectIndex = index == -1 ? 0 : index;
    objectDefinition = nullptr;
}
