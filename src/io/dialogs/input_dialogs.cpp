#include "io/dialogs/dialogs.h"

namespace {

constexpr int32_t NoRequest = -1;

}  // namespace

bool InputQuery_ShowModal(const char*, const char*, const char*, char**) { return false; }

int32_t InputQuery_ShowAsync(const char*, const char*, const char*) { return NoRequest; }
int32_t Question_ShowAsync(const char*, const char*) { return NoRequest; }
int32_t Message_ShowAsync(const char*, const char*) { return NoRequest; }
int32_t Login_ShowAsync(const char*, const char*) { return NoRequest; }

const char* ShowOpenFileDialog(const char*, const char*, const char*, const char*) { return nullptr; }
const char* ShowSaveFileDialog(const char*, const char*, const char*, const char*) { return nullptr; }
