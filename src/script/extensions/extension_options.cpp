// The named, typed options of the extension packages; values are kept as the file gives them
// (base64) and decoded on each read.
#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/objects/struct_value.h"
#include "core/text/base64.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/extensions/extension.h"

#include <charconv>
#include <cstring>

namespace {

// Any index outside the table, negative ones included, answers null here, so each public function
// can turn a bad package into its own empty answer (-1 or undefined).
const CExtensionPackage* PackageAt(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(ExtensionPackages.size())) return nullptr;
    return ExtensionPackages[index].get();
}

void SetUndefined(RValue* out)
{
    out->i64 = 0;
    out->flags = 0;
    out->kind = ValueKind_Undefined;
}

std::string Decoded(const std::string& base64)
{
    // Four base64 characters hold at most three bytes: 8 characters reserve 8 * 3 / 4 + 4 = 10
    // bytes for the 6 they can decode to, and the unused tail stays zero.
    std::string text(base64.size() * 3 / 4 + 4, '\0');
    const size_t length = base64_decode_buffer(base64.c_str(), text.data(), text.size(), true);
    // The text ends at its first NUL even when more bytes were decoded, since a trailing zero kept
    // in the string would make the comparison with "True" fail.
    text.resize(std::min(length, std::strlen(text.c_str())));
    return text;
}

// The C locale's decimal form whatever locale a library has set; a text that is not a number
// reads as 0.
double DecimalOf(const std::string& text)
{
    double value = 0;
    const char* first = text.c_str();
    while (*first == ' ' || *first == '\t') ++first;
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand: "
    // +2.5" reads as 2.5. When it fails it leaves the value at its initial 0.
    if (*first == '+') ++first;
    std::from_chars(first, text.c_str() + text.size(), value);
    return value;
}

}  // namespace

int32_t Extension_GetOptionCount(int32_t package)
{
    const CExtensionPackage* found = PackageAt(package);
    // -1 marks an unknown package, which keeps it apart from a known package with 0 options.
    return found != nullptr ? static_cast<int32_t>(found->options.size()) : -1;
}

void Extension_GetOptionNames(int32_t package, RValue* out)
{
    SetUndefined(out);
    const CExtensionPackage* found = PackageAt(package);
    if (found == nullptr) return;
    RefDynamicArrayOfRValue* names = Array_Create();
    // The highest index is stored first, so the array is asked for its full length at once.
    for (size_t i = found->options.size(); i-- > 0;) {
        RValue name{};
        RValueInitString(&name, found->options[i]->name.c_str());
        Array_SetValueDirect(names, &name, nullptr, static_cast<int32_t>(i));
        RValueFree(&name);
    }
    out->array = names;
    out->kind = ValueKind_Array;
}

void Extension_GetOptions(int32_t package, RValue* out)
{
    SetUndefined(out);
    const CExtensionPackage* found = PackageAt(package);
    if (found == nullptr) return;
    Struct_Create(out);
    for (const auto& option : found->options) {
        RValue value{};
        // The value is looked up again by name, so of two options with the same name both get the
        // value of the first.
        Extension_GetOptionValue(package, option->name.c_str(), &value);
        Struct_AddValue(out, option->name.c_str(), &value);
        RValueFree(&value);
    }
}

void Extension_GetOptionValue(int32_t package, const char* optionName, RValue* out)
{
    SetUndefined(out);
    const CExtensionPackage* found = PackageAt(package);
    if (found == nullptr || optionName == nullptr) return;
    for (const auto& option : found->options) {
        if (option->name != optionName) continue;
        const std::string text = Decoded(option->value);
        switch (option->type) {
        case 0:
            out->kind = ValueKind_Bool;
            // Only the exact text "True" counts as true; "true" and "1" give 0.
            out->real = text == "True" ? 1.0 : 0.0;
            return;
        case 1:
            out->kind = ValueKind_Number;
            out->real = DecimalOf(text);
            return;
        case 2: RValueSetString(out, text.c_str()); return;
        // A type other than 0, 1 or 2 leaves the undefined value set at the top.
        default: return;
        }
    }
}
