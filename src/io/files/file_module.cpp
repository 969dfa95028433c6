#include "io/files/file_module.h"

#include "io/async/http_builtins.h"
#include "io/files/archive_builtins.h"
#include "io/files/file_slots.h"
#include "io/files/file_system_builtins.h"
#include "io/files/ini_builtins.h"
#include "io/json/json_builtins.h"
#include "io/os/command_line_builtins.h"
#include "io/os/environment_builtins.h"

// parameter_count and parameter_string stand between the file-system builtins and the
// environment; the HTTP builtins between ini and JSON; zip_unzip and load_csv last.
void FileModule_Register()
{
    FileSlots_Clear();
    FileSlots_Register();
    FileSystemBuiltins_Register();
    CommandLineBuiltins_Register();
    EnvironmentBuiltins_Register();
    IniBuiltins_Register();
    HttpBuiltins_Register();
    JsonBuiltins_Register();
    ArchiveBuiltins_Register();
}
