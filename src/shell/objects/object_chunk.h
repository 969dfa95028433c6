// The reader of the object definitions (chunk "OBJT"), run by the loader's second pass: fills the
// object table, links the hierarchy and adds the internal object. Every field is read through the
// bounded reader; a bad record, or more objects than object indices allow, fails the load.
#pragma once

#include "core/data_image/data_image_reader.h"

void Object_Load(DataImageReader& reader);
