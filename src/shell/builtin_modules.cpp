#include "shell/builtin_modules.h"

#include "core/console.h"

namespace {

using RegisterFunctions = void (*)();

// A module registers its builtins through up to three functions ("Kiwa.." has three); the
// camera and view builtins are registered earlier, at early initialisation.
struct BuiltinModule {
    const char* traceText;
    RegisterFunctions registrations[3];
};

// No module's builtins are built yet; each entry gains its functions as they are.
constexpr BuiltinModule Modules[] = {
    {"HighScore..", {}}, {"Game..", {}},     {"Math..", {}},        {"Graphic..", {}},    {"Action..", {}},
    {"File..", {}},      {"Resource..", {}}, {"Interaction..", {}}, {"3D..", {}},         {"Particle..", {}},
    {"Misc..", {}},      {"Time..", {}},     {"DS..", {}},          {"Sound..", {}},      {"Physics..", {}},
    {"Gamepad..", {}},   {"Buffers..", {}},  {"Networking..", {}},  {"Shaders..", {}},    {"Kiwa..", {}},
    {"Multiplayer..", {}},
};

}  // namespace

void InitVSLFunctions()
{
    for (const BuiltinModule& module : Modules) {
        DebugConsolePrintf("%s", module.traceText);
        for (RegisterFunctions registration : module.registrations) {
            if (registration != nullptr) registration();
        }
    }
    DebugConsolePrintf("Fini\n");
}
