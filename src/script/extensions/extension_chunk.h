// The reader of the extension chunk for the loader's first pass: it fills the package table and
// binds the native functions at once, before any other chunk needs a function id.
#pragma once

class DataImageReader;

void EXTN_Load(DataImageReader& reader);
