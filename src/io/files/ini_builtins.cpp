/*
 * Gives scripts one current ini, held in memory and shared by all the builtins here. Opening
 * another one serialises the current one and replaces it; reads, writes and deletions then work on
 * that object, and closing returns its text and drops it. Reading or changing without a current
 * ini raises a script error and does nothing more.
 */
#include "io/files/ini_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/text/number_parse.h"
#include "core/text/shared_text.h"
#include "core/text/text_buffer.h"
#include "core/values/value_copy.h"
#include "core/values/value_text.h"
#include "io/files/ini_file.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Null means that no ini is open. This pointer is the sole owner, so the raw pointer from
// CurrentFor is valid only until the next open or close.
std::unique_ptr<IniFile> IniFile_Current;

// The current ini, or null with the report.
IniFile* CurrentFor(const char* report)
{
    if (IniFile_Current == nullptr) ScriptError("%s", report);
    return IniFile_Current.get();
}

constexpr const char* kReadReport = "Trying to read from undefined INI file";
constexpr const char* kWriteReport = "Trying to write to undefined INI file";
constexpr const char* kChangeReport = "Trying to change undefined INI file";

// Serialises the old ini before it is destroyed, whether or not it was changed. Null simply leaves
// no ini open.
void Replace(std::unique_ptr<IniFile> next)
{
    if (IniFile_Current != nullptr) IniFile_Current->Serialise();
    IniFile_Current = std::move(next);
}

// "%f" without the locale and without a length limit; 1e300 keeps all its digits.
std::string FixedText(double number)
{
    // Both special cases are spelled out so that their text is fixed; a NaN never gets a sign.
    if (std::isnan(number)) return "nan";
    if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that makes 317 characters, so 400 are enough.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, 6);
    return std::string(text, written.ptr);
}

void F_IniOpenFromString(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const bool absent = RValueKind(&args[0]) == ValueKind_String && RValueStringText(&args[0]) == nullptr;
    const char* text = absent ? "" : ArgString(args, 0);
    auto ini = std::make_unique<IniFile>();
    ini->ParseString(text, std::strlen(text));
    Replace(std::move(ini));
}

void F_IniOpen(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* name = ArgString(args, 0);
    // An empty name is ignored, and the ini that is open stays current.
    if (name[0] == 0) return;
    // The old ini is finished before the new file is read, so opening the same name again can see
    // what was just saved.
    Replace(nullptr);
    auto ini = std::make_unique<IniFile>();
    ini->OpenFile(name);
    IniFile_Current = std::move(ini);
}

void F_IniClose(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // The text has to be taken before the reset below destroys the ini; without one the script
    // gets empty text.
    const std::string text = IniFile_Current != nullptr ? IniFile_Current->Serialise() : "";
    IniFile_Current.reset();
    RValueSetStringBytes(&result, text.data(), text.size());
}

void F_IniReadString(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    IniFile* ini = CurrentFor(kReadReport);
    if (ini == nullptr) return;
    if (const IniEntry* entry = ini->FindKey(ArgString(args, 0), ArgString(args, 1))) {
        // The size is passed along, so the value is not cut at a NUL, whereas the default below
        // ends at its first one.
        RValueSetStringBytes(&result, entry->value.data(), entry->value.size());
        return;
    }
    ScopedTextBuffer text;
    RValueToText(&text.buffer, &args[2]);
    RValueSetString(&result, text.buffer.data != nullptr ? text.buffer.data : "");
}

void F_IniReadReal(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const double fallback = ArgReal(args, 2);
    // Set first, so the default is returned both for a missing key and when no ini is open.
    RValueSetReal(&result, fallback);
    IniFile* ini = CurrentFor(kReadReport);
    if (ini == nullptr) return;
    if (const IniEntry* entry = ini->FindKey(ArgString(args, 0), ArgString(args, 1))) {
        // A key that exists never gives the default: if ParseDouble stores nothing, the result is
        // 0.
        double number = 0;
        ParseDouble(entry->value.c_str(), &number);
        RValueSetReal(&result, number);
    }
}

void F_IniWriteString(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (IniFile* ini = CurrentFor(kWriteReport)) ini->SetValue(ArgString(args, 0), ArgString(args, 1), ArgString(args, 2));
}

void F_IniWriteReal(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    IniFile* ini = CurrentFor(kWriteReport);
    if (ini == nullptr) return;
    // Six decimals are stored: 0.5 becomes "0.500000", and 0.0000001 becomes "0.000000" and reads
    // back as 0.
    const std::string number = FixedText(ArgReal(args, 2));
    ini->SetValue(ArgString(args, 0), ArgString(args, 1), number.c_str());
}

void F_IniKeyExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Without an open ini the result is left unset, not set to 0; ini_section_exists does the
    // same.
    if (IniFile* ini = CurrentFor(kReadReport)) RValueSetReal(&result, ini->FindKey(ArgString(args, 0), ArgString(args, 1)) ? 1 : 0);
}

void F_IniSectionExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (IniFile* ini = CurrentFor(kReadReport)) RValueSetReal(&result, ini->FindSection(ArgString(args, 0)) ? 1 : 0);
}

void F_IniKeyDelete(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (IniFile* ini = CurrentFor(kChangeReport)) ini->DeleteKey(ArgString(args, 0), ArgString(args, 1));
}

void F_IniSectionDelete(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (IniFile* ini = CurrentFor(kChangeReport)) ini->DeleteSection(ArgString(args, 0));
}

}  // namespace

void IniBuiltins_CloseCurrent()
{
    // Only a changed ini is serialised here, since nobody needs the text; ini_close always does it
    // because it returns the text.
    if (IniFile_Current != nullptr && IniFile_Current->Dirty()) IniFile_Current->Serialise();
    IniFile_Current.reset();
}

// Each count must cover the highest argument its handler reads: the two reads take section, key
// and default, so 3.
void IniBuiltins_Register()
{
    Builtin_Register("ini_open_from_string", F_IniOpenFromString, 1);
    Builtin_Register("ini_open", F_IniOpen, 1);
    Builtin_Register("ini_close", F_IniClose, 0);
    Builtin_Register("ini_read_string", F_IniReadString, 3);
    Builtin_Register("ini_read_real", F_IniReadReal, 3);
    Builtin_Register("ini_write_string", F_IniWriteString, 3);
    Builtin_Register("ini_write_real", F_IniWriteReal, 3);
    Builtin_Register("ini_key_exists", F_IniKeyExists, 2);
    Builtin_Register("ini_section_exists", F_IniSectionExists, 1);
    Builtin_Register("ini_key_delete", F_IniKeyDelete, 2);
    Builtin_Register("ini_section_delete", F_IniSectionDelete, 1);
}
