// The package table, its lookups by name and the calls of extension functions by id.
#include "script/extensions/extension.h"

#include "script/extensions/extension_binding.h"
#include "script/extensions/native_library.h"

std::vector<std::unique_ptr<CExtensionPackage>> ExtensionPackages;

int32_t Extension_FindByName(const char* name)
{
    if (name == nullptr) return -1;
    // The position in the table is the package's index, so null entries are stepped over but still
    // counted.
    for (size_t i = 0; i < ExtensionPackages.size(); ++i)
        if (ExtensionPackages[i] != nullptr && ExtensionPackages[i]->name == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t Extension_FindFunctionId(const char* name)
{
    if (name == nullptr) return -1;
    for (const auto& package : ExtensionPackages) {
        if (package == nullptr) continue;
        for (const auto& file : package->files)
            for (const auto& function : file->functions)
                if (function->name == name) return function->id;
    }
    return -1;
}

// Callable ids start at 500000, so 500007 calls the function bound at 7; an id below the base
// becomes negative and is refused.
bool Extension_CallById(KWObjectBase* self, KWObjectBase* other, int32_t id, int32_t argc, RValue* args, RValue* result)
{
    return Extension_Call(self, other, id - ExtensionFunctionIdBase, argc, args, result);
}

bool Extension_Call(KWObjectBase* self, KWObjectBase* other, int32_t index, int32_t argc, RValue* args, RValue* result)
{
    // Before binding maxId is -1, so this refuses every index while the tables are empty.
    if (index < 0 || index > ExtensionBinding.maxId) return false;
    // Ids in range that no bound function took stay unbound.
    if (ExtensionBinding.functionKind[index] != ExtensionKind_Native) return false;
    DLL_Call(self, other, ExtensionBinding.nativeIndex[index], argc, args, result);
    return true;
}

void Extension_Free()
{
    // The binding tables hold plain pointers to functions the packages own, so both are dropped
    // together.
    ExtensionPackages.clear();
    ExtensionBinding = ExtensionBindingTables{};
}
