/*
 * Holds the format switch, false until other code sets it.
 */
#include "shell/data_file_format.h"

bool DataFileFormat15;
