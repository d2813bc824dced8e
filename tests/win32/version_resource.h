#pragma once
// The version resources of the DLL and of its installer as Windows reports
// them to any program (GetFileVersionInfo, the file's Properties in
// Explorer).

#include <string>

namespace aurelune::win32test {

// Checks product name, file and product version (the text and the fixed
// numbers) and copyright against the build's version, one PASS or FAIL
// line each.
void checkVersionResource(const std::string& dllPath);

// The same for the installer: the build's version, product name, maker and
// copyright, and an application's file type.
void checkInstallerVersionResource(const std::string& installerPath);

}  // namespace aurelune::win32test
