// The file module's registration: file slots, the file-system builtins, the environment, ini files
// and JSON, in the module's fixed order (a builtin's index is its function id).
#pragma once

void FileModule_Register();
