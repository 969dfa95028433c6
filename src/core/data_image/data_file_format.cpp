/*
 * Holds the process-wide layout flag, which static initialisation starts as false.
 */
#include "core/data_image/data_file_format.h"

bool DataFileFormat15;
