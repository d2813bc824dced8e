#include "version_resource.h"

#include <windows.h>

#include <vector>

#include "aurelune_version.h"
#include "test_report.h"

namespace aurelune::win32test {
namespace {

struct ExpectedString {
    const char* name;
    const char* text;
};

// The string block of the resource's first translation ("040904B0" for US
// English in Unicode, as both resources have it).
std::string stringBlock(const std::vector<char>& info) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return "\\StringFileInfo\\040904B0\\";
    const auto* words = static_cast<const WORD*>(value);
    return format("\\StringFileInfo\\%04X%04X\\", words[0], words[1]);
}

std::string stringValue(const std::vector<char>& info, const std::string& block, const char* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::string path = block + name;
    if (!VerQueryValueA(info.data(), path.c_str(), &value, &length) || value == nullptr || length == 0)
        return "(missing)";
    return std::string(static_cast<const char*>(value));
}

void checkResource(const std::string& path, const char* what, const std::vector<ExpectedString>& expected,
                   DWORD fileType, const char* fileTypeName) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> info(size);
    if (!check(size != 0 && GetFileVersionInfoA(path.c_str(), 0, size, info.data()),
               std::string("the ") + what + " has a version resource", format("error %lu", GetLastError())))
        return;

    const std::string block = stringBlock(info);
    for (const ExpectedString& field : expected) {
        const std::string value = stringValue(info, block, field.name);
        check(value == field.text,
              std::string(what) + " version resource: " + field.name + " \"" + field.text + "\"",
              "it is \"" + value + "\"");
    }

    void* fixedValue = nullptr;
    UINT length = 0;
    const bool hasFixed = VerQueryValueA(info.data(), "\\", &fixedValue, &length) && length >= sizeof(VS_FIXEDFILEINFO);
    const VS_FIXEDFILEINFO* fixed = hasFixed ? static_cast<const VS_FIXEDFILEINFO*>(fixedValue) : nullptr;
    const DWORD major = MAKELONG(AURELUNE_VERSION_MINOR, AURELUNE_VERSION_MAJOR);
    const DWORD minor = MAKELONG(0, AURELUNE_VERSION_PATCH);
    check(fixed != nullptr && fixed->dwSignature == 0xFEEF04BD && fixed->dwFileVersionMS == major &&
              fixed->dwFileVersionLS == minor && fixed->dwProductVersionMS == major &&
              fixed->dwProductVersionLS == minor && fixed->dwFileType == fileType,
          format("%s version resource: file and product version %d.%d.%d.0, %s", what, AURELUNE_VERSION_MAJOR,
                 AURELUNE_VERSION_MINOR, AURELUNE_VERSION_PATCH, fileTypeName),
          fixed == nullptr ? "no fixed part"
                           : format("file %lx.%lx, product %lx.%lx, type %lu", fixed->dwFileVersionMS,
                                    fixed->dwFileVersionLS, fixed->dwProductVersionMS,
                                    fixed->dwProductVersionLS, fixed->dwFileType));
}

}  // namespace

void checkVersionResource(const std::string& dllPath) {
    checkResource(dllPath, "DLL",
                  {
                      {"ProductName", AURELUNE_PRODUCT_NAME},
                      {"ProductVersion", AURELUNE_VERSION_TEXT},
                      {"FileVersion", AURELUNE_VERSION_TEXT},
                      {"LegalCopyright", AURELUNE_COPYRIGHT},
                      {"OriginalFilename", "dsp_aurelune.dll"},
                  },
                  VFT_DLL, "a DLL");
}

void checkInstallerVersionResource(const std::string& installerPath) {
    checkResource(installerPath, "installer",
                  {
                      {"ProductName", AURELUNE_PRODUCT_NAME},
                      {"ProductVersion", AURELUNE_VERSION_TEXT},
                      {"FileVersion", AURELUNE_VERSION_TEXT},
                      {"CompanyName", AURELUNE_MAKER},
                      {"LegalCopyright", AURELUNE_COPYRIGHT},
                  },
                  VFT_APP, "an application");
}

}  // namespace aurelune::win32test
