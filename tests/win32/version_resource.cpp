#include "version_resource.h"

#include <windows.h>

#include <vector>

#include "aurelune_version.h"
#include "test_report.h"

namespace aurelune::win32test {
namespace {

// US English in Unicode, the one translation the resource has.
constexpr const char* kStringBlock = "\\StringFileInfo\\040904B0\\";

std::string stringValue(const std::vector<char>& info, const char* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::string path = std::string(kStringBlock) + name;
    if (!VerQueryValueA(info.data(), path.c_str(), &value, &length) || value == nullptr || length == 0)
        return "(missing)";
    return std::string(static_cast<const char*>(value));
}

}  // namespace

void checkVersionResource(const std::string& dllPath) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(dllPath.c_str(), &ignored);
    std::vector<char> info(size);
    if (!check(size != 0 && GetFileVersionInfoA(dllPath.c_str(), 0, size, info.data()),
               "the DLL has a version resource", format("error %lu", GetLastError())))
        return;

    struct Expected {
        const char* name;
        const char* text;
    };
    const Expected expected[] = {
        {"ProductName", AURELUNE_PRODUCT_NAME},
        {"ProductVersion", AURELUNE_VERSION_TEXT},
        {"FileVersion", AURELUNE_VERSION_TEXT},
        {"LegalCopyright", AURELUNE_COPYRIGHT},
        {"OriginalFilename", "dsp_aurelune.dll"},
    };
    for (const Expected& field : expected) {
        const std::string value = stringValue(info, field.name);
        check(value == field.text, std::string("version resource: ") + field.name + " \"" + field.text + "\"",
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
              fixed->dwProductVersionLS == minor && fixed->dwFileType == VFT_DLL,
          format("version resource: file and product version %d.%d.%d.0, a DLL", AURELUNE_VERSION_MAJOR,
                 AURELUNE_VERSION_MINOR, AURELUNE_VERSION_PATCH),
          fixed == nullptr ? "no fixed part"
                           : format("file %lx.%lx, product %lx.%lx, type %lu", fixed->dwFileVersionMS,
                                    fixed->dwFileVersionLS, fixed->dwProductVersionMS,
                                    fixed->dwProductVersionLS, fixed->dwFileType));
}

}  // namespace aurelune::win32test
