#include "core/arrays/array_owner_tokens.h"

#include "core/errors/script_error.h"
#include "core/objects/kw_object_base.h"

#include <unordered_map>

namespace {

// Tokens are never registered with the collector and never freed, not even at exit, when the
// memory manager behind operator delete may be gone: an array only compares its owner with them.
std::unordered_map<int64_t, KWObjectBase*>& Tokens()
{
    static auto* tokens = new std::unordered_map<int64_t, KWObjectBase*>();
    return *tokens;
}

}  // namespace

KWObjectBase* ArrayOwner_Token(int64_t number)
{
    if (number == 0) return nullptr;
    auto& tokens = Tokens();
    if (auto found = tokens.find(number); found != tokens.end()) return found->second;
    if (tokens.size() >= static_cast<size_t>(ArrayOwnerTokenLimit)) {
        ScriptError("Too many array owners (%d)", ArrayOwnerTokenLimit);
        return nullptr;
    }
    return tokens[number] = new KWObjectBase();
}
