#pragma once
// The DLL's version resource as Windows reports it to any program
// (GetFileVersionInfo, the file's Properties in Explorer).

#include <string>

namespace aurelune::win32test {

// Checks product name, file and product version (the text and the fixed
// numbers) and copyright against the build's version, one PASS or FAIL
// line each.
void checkVersionResource(const std::string& dllPath);

}  // namespace aurelune::win32test
