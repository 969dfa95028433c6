// A libFuzzer program around one reader; the build names the target.
#include "fuzz/entries/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEntry_Run(ZOROVE_FUZZ_TARGET, data, size);
    return 0;
}
