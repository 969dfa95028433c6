// parameter_count and parameter_string: the scripts' view of the command line's tokens, the
// program path first. Registered by the file module.
#pragma once

void CommandLineBuiltins_Register();
