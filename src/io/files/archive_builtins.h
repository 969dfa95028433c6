// zip_unzip and load_csv: an archive unpacked into a save-area folder, a CSV file read into a new
// ds_grid. Registered last by the file module.
#pragma once

void ArchiveBuiltins_Register();
