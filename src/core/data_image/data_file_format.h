// Which layouts the loaded game data file uses. The data-file loader sets the flag from the header
// version (15 or more: the newer variable, function and code chunk layouts); before a file is
// loaded it is false.
#pragma once

extern bool DataFileFormat15;
