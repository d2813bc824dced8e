#include <strings.h>

#include "cli/base/cli_error.h"
#include "cli/base/module_entry.h"
#include "cli/picture/plot_module.h"

namespace aurelune::cli {

PictureFormat pictureFormatFor(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const char* extension = path.c_str() + dot + 1;
        if (strcasecmp(extension, "png") == 0) return PictureFormat::png;
        if (strcasecmp(extension, "svg") == 0) return PictureFormat::svg;
        if (strcasecmp(extension, "pdf") == 0) return PictureFormat::pdf;
    }
    throw UsageError(path + ": the picture's name must end in .png, .svg or .pdf");
}

PlotModuleEntry loadPlotModule() {
    return loadModuleFunction<PlotModuleEntry>(kPlotModuleFileName, AURELUNE_PLOT_ENTRY_NAME,
                                               "pictures are not available");
}

void drawPicture(PlotModuleEntry draw, const GainPicture& picture, PictureFormat format,
                 int descriptor) {
    std::string error;
    const int status = draw(&picture, static_cast<int>(format), descriptor, kPlotModuleVersion, &error);
    if (!error.empty()) throw CliError(error, status);
}

}  // namespace aurelune::cli
