// libcurl, loaded by soname only when the first HTTP request is made, so that no program pays for
// loading it (and the twenty-odd libraries it alone pulls in: Kerberos, LDAP, SSH, GnuTLS, ...) at
// start unless it makes one.
// Invariant: a table is handed out only whole, every function in it bound; once loaded, the
// library stays loaded for the life of the process.
#pragma once

#include <string>

struct CurlFunctions;

// The installed Debian package's soname.
std::string CurlLibrary_InstalledSoname();

// Loads the library (once) and binds every function; null, with one line on the platform log
// naming what is missing, when the library or a function cannot be found. Any thread.
const CurlFunctions* CurlLibrary_Load();

// Tests only, while no transfer runs: the next load looks for this soname instead.
void CurlLibrary_SetSoname(const std::string& soname);
