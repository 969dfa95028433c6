// The layer module's builtins, registered family by family in the module's fixed order: general
// layer builtins, background elements, sprite elements, layer activation, tilemaps with tilesets,
// tile words and immediate tile drawing, tile elements, instance elements, sequence elements.
// Game code binds builtins by name; the order only decides their indices.
#pragma once

void LayerModule_RegisterBuiltins();

void LayerBuiltins_Register();
void BackgroundElementBuiltins_Register();
void SpriteElementBuiltins_Register();
void LayerActivationBuiltins_Register();
void TilemapBuiltins_Register();
void TileElementBuiltins_Register();
void InstanceElementBuiltins_Register();
void SequenceElementBuiltins_Register();
