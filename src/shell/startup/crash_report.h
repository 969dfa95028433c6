// The runner's crash report: with crash dumps on ("-minidump", "-fullminidump", "-headless") a
// fatal signal prints the script call stack and the fault, writes the same report into a file
// (a text report takes the place of a memory dump), and exits with code 1. Main thread only.
#pragma once

// Installs the handler when crash dumps are on; the report folder is "-minidumpdir" when given.
void CrashReport_Install();
// Once the header is read: without "-minidumpdir" the report goes into the save folder.
void CrashReport_UseSaveFolder();
