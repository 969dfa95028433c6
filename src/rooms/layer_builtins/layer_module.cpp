/*
 * Registers the layer module's builtins by calling each family's own registration function in
 * turn, general layer builtins first.
 */
#include "rooms/layer_builtins/layer_builtins.h"

void LayerModule_RegisterBuiltins()
{
    LayerBuiltins_Register();
    BackgroundElementBuiltins_Register();
    SpriteElementBuiltins_Register();
    LayerActivationBuiltins_Register();
    TilemapBuiltins_Register();
    TileElementBuiltins_Register();
    InstanceElementBuiltins_Register();
    SequenceElementBuiltins_Register();
}
