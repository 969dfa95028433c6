// Splitting file names as scripts see them: '\' and '/' both separate folders, and a drive is a
// letter followed by ':'. Pure text work; nothing is looked up on disk.
#pragma once

#include <string>

// The part after the last separator; the whole text when there is none.
std::string Filename_Name(const char* path);
// From the last '.' (wherever it stands) to the end; empty when there is none.
std::string Filename_Ext(const char* path);
// "C:" for "C:\a\b.txt"; empty for a path without a drive.
std::string Filename_Drive(const char* path);
// The path up to its last '.' followed by the extension; without a '.', the path, a '.' unless the
// extension is empty or starts with one, and the extension.
std::string Filename_ChangeExt(const char* path, const char* extension);
