/*
 * Connects two script functions to the unzip and CSV readers. Each wrapper unpacks its arguments,
 * calls the reader and stores a number as the result.
 */
#include "io/files/archive_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/files/csv_file.h"
#include "io/files/unzip.h"

namespace {

// The number of entries unpacked; 0 when the archive is missing or does not open.
void F_ZipUnzip(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, Command_Unzip(ArgString(args, 0), ArgString(args, 1), 0, 0, nullptr));
}

// The new grid's index, or -1.
void F_LoadCsv(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Set first, so that both an argument of the wrong kind and a string without text leave -1 as
    // the answer.
    RValueSetReal(&result, -1);
    if (RValueKind(&args[0]) != ValueKind_String) {
        ScriptError("load_csv - parameter should be a filename");
        return;
    }
    const char* name = RValueStringText(&args[0]);
    if (name != nullptr) RValueSetReal(&result, Csv_LoadToGrid(name));
}

}  // namespace

void ArchiveBuiltins_Register()
{
    // The last number is the argument count, which has to cover the highest index the function
    // reads from `args`.
    Builtin_Register("zip_unzip", F_ZipUnzip, 2);
    Builtin_Register("load_csv", F_LoadCsv, 1);
}
