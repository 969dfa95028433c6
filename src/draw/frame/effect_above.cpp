/*
 * Forwards each effect request to the handler last set, and drops it while there is none.
 */
#include "draw/frame/effect_above.h"

namespace {

EffectAboveHandler aboveHandler = nullptr;

}  // namespace

void Effect_SetAboveHandler(EffectAboveHandler handler) { aboveHandler = handler; }

void Effect_CreateAbove(int32_t kind, double x, double y, int32_t size, int32_t colour)
{
    if (aboveHandler) aboveHandler(kind, x, y, size, colour);
}
