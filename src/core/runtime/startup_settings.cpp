#include "core/runtime/startup_settings.h"

#include "core/memory/memory_manager.h"

#include <cstring>

// Never destroyed: the runner's threads (audio, job workers, network, HTTP) may still read it
// while the process exits, whichever way it exits.
StartupSettings& Startup = *new StartupSettings();

int32_t ParameterCount() { return int32_t(Startup.parameterList.size()); }

char* ParameterString(int32_t n)
{
    if (n < 0 || size_t(n) >= Startup.parameterList.size()) return nullptr;
    const std::string& token = Startup.parameterList[size_t(n)];
    auto* copy = static_cast<char*>(MemoryManager_AllocNoClear(token.size() + 1));
    if (copy != nullptr) std::memcpy(copy, token.c_str(), token.size() + 1);
    return copy;
}
