// The file module's registration: file slots, the file-system builtins, the command line, the
// environment, ini files, HTTP requests, JSON, zip_unzip and load_csv, in the module's fixed
// order (a builtin's index is its function id).
#pragma once

void FileModule_Register();
