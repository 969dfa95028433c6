#include "sequences/playback/sequence_value.h"

#include "core/builtins/builtin_arguments.h"
#include "core/objects/kw_object_base.h"
#include "sequences/playback/sequence_manager.h"

CSequence* SequenceFromValue(const RValue* args, int32_t i)
{
    const RValue& value = args[i];
    switch (RValueKind(&value)) {
    case ValueKind_Object:
        return value.object != nullptr && value.object->objectKind == ObjectKind_Sequence
                   ? static_cast<CSequence*>(value.object)
                   : nullptr;
    case ValueKind_String: return CSequenceManager::FindByName(ArgString(args, i));
    default: return CSequenceManager::GetSequence(ArgInt32(args, i));
    }
}

// Sequence tracks are not read yet, so no sprite has a sprite-frames track.
bool Sprite_PlaceOnFramesTrack(int32_t, float&, float&) { return false; }
