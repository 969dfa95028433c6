/*
 * Fills the builtin function table by walking one constant list of modules, printing each module's
 * trace text and then calling its registration functions. The order of the entries, and of the
 * functions inside an entry, decides where each builtin lands in the table, so moving one changes
 * function ids and can change which of two equal names is found. A generation number remembered
 * between calls keeps the same table from being filled twice.
 */
#include "shell/startup/builtin_modules.h"

#include "audio/builtins/audio_builtins.h"
#include "core/builtins/builtin_function_table.h"
#include "script/code/compiler_hooks.h"
#include "core/consoles/console.h"
#include "draw/frame/colour_builtins.h"
#include "draw/frame/display_builtins.h"
#include "draw/particles/particle_builtins.h"
#include "draw/particles/particle_effects.h"
#include "draw/shapes/primitive_builtins.h"
#include "draw/surfaces/surface_builtins.h"
#include "draw/text/text_builtins.h"
#include "gfx/state/graphics3d_register.h"
#include "gfx/state/shader_builtins.h"
#include "gfx/state/vertex_buffer_builtins.h"
#include "gfx/state/vertex_format.h"
#include "io/buffers/buffer_builtins.h"
#include "io/files/file_module.h"
#include "io/json/device_bound_map.h"
#include "net/sockets/network_builtins.h"
#include "rooms/layer_builtins/layer_builtins.h"
#include "sequences/time_sources/time_source_builtins.h"
#include "shell/asset_builtins/resource_builtins.h"
#include "shell/game_builtins/game_builtins.h"
#include "shell/game_builtins/skeleton_builtins.h"
#include "shell/game_builtins/sprite_draw_builtins.h"
#include "shell/game_builtins/texture_info_builtins.h"
#include "shell/input/gamepad_builtins.h"
#include "shell/input/high_score.h"
#include "shell/input/interaction_builtins.h"
#include "shell/physics/physics_builtins.h"
#include "shell/rollback/rollback_builtins.h"
#include "shell/startup/misc_module.h"
#include "shell/platform/platform_builtins.h"
#include "shell/platform/platform_stubs.h"
#include "stdlib/containers/ds_builtins.h"
#include "stdlib/maths/maths_module.h"

namespace {

using RegisterFunctions = void (*)();

// A module registers its builtins through up to nine functions; the camera and view builtins
// are registered earlier, at early initialisation.
struct BuiltinModule {
    const char* traceText;
    // Slots an entry does not name are null through aggregate initialisation, and the registration
    // loop skips them. "Graphic.." already fills all nine, so one more function there needs a
    // longer array.
    RegisterFunctions registrations[9];
};

// Each entry gains its functions as its module's builtins are built.
constexpr BuiltinModule Modules[] = {
    {"HighScore..", {HighScore_Load}},   {"Game..", {GameBuiltins_Register}},   {"Math..", {Maths_RegisterBuiltins}},
    {"Graphic..", {DrawState_RegisterBuiltins, Primitives_RegisterBuiltins, Text_RegisterBuiltins,
                   SpriteDrawBuiltins_Register, LayerModule_RegisterBuiltins, Surface_RegisterBuiltins,
                   TextureInfoBuiltins_Register, DisplayBuiltins_Register, SkeletonBuiltins_Register}},
    {"Action..", {}},   {"File..", {FileModule_Register}},
    {"Resource..", {Resource_Register}},   {"Interaction..", {Interaction_RegisterBuiltins}},
    {"3D..", {Graphics3D_Register}},
    {"Particle..", {Particles_RegisterBuiltins, Effects_RegisterBuiltins}},    {"Misc..", {MiscModule_Register}},     {"Time..", {TimeSource_RegisterBuiltins}},
    {"DS..", {[] { Ds_RegisterBuiltins(DeviceBoundMap_RegisterBuiltins); }}},          {"Sound..", {Audio_RegisterBuiltins}},    {"Physics..", {Physics_RegisterBuiltins}},
    {"Gamepad..", {Gamepad_RegisterBuiltins}},     {"Buffers..", {Buffer_RegisterBuiltins, VertexBuffer_Register}},  {"Networking..", {Network_RegisterBuiltins}},
    {"Shaders..", {Shader_Register, VertexFormat_Register}},
    {"Kiwa..", {PlatformBuiltins_Register, CompilerHooks_Register, PlatformStoreStubs_Register}},        {"Multiplayer..", {Rollback_RegisterBuiltins}},
};

}  // namespace

void InitVSLFunctions()
{
    // A second game loaded in the same process finds the table it filled still in place: registering
    // again would append every module a second time behind the first.
    static int64_t registeredIn = -1;
    // Both tests must hold to skip the work: the table has the generation recorded at the last
    // filling, and it still has entries. A table emptied under the same generation is therefore
    // filled again.
    if (registeredIn == int64_t(BuiltinFunctions.generation) && Function_Count() > 0) return;
    registeredIn = BuiltinFunctions.generation;
    for (const BuiltinModule& module : Modules) {
        // The text goes through "%s", so a percent sign in a module's text would be printed and
        // not read as a format.
        DebugConsolePrintf("%s", module.traceText);
        for (RegisterFunctions registration : module.registrations) {
            // An entry with an empty list, such as "Action..", has nine null slots: its trace text
            // is printed and nothing is registered.
            if (registration != nullptr) registration();
        }
    }
    DebugConsolePrintf("Fini\n");
}
