// environment_get_variable: the process's environment as scripts read it.
#pragma once

void EnvironmentBuiltins_Register();
