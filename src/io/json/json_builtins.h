// json_encode, json_decode, json_stringify and json_parse.
#pragma once

void JsonBuiltins_Register();
