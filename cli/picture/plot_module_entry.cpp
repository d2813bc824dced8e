// The plot module's one export (see plot_module.h).

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <exception>
#include <string>

#include "cli/base/cli_error.h"
#include "cli/picture/gain_plot.h"
#include "cli/picture/plot_module.h"

extern "C" __attribute__((visibility("default"))) int aureluneDrawPicture(
    const aurelune::cli::GainPicture* picture, int format, int descriptor, int version,
    std::string* error) {
    using namespace aurelune::cli;
    if (version != kPlotModuleVersion) {
        *error = std::string("pictures are not available: ") + kPlotModuleFileName +
                 " is from another build of aurelune";
        return kExitFailure;
    }
    int status = kExitFailure;
    try {
        drawGainPicture(*picture, static_cast<PictureFormat>(format), descriptor);
        status = kExitSuccess;
    } catch (const std::exception& failure) {
        *error = failure.what();
    } catch (...) {
        *error = "unexpected failure while drawing";
    }
    // A process draws one picture: Cairo's font caches and fontconfig's
    // configuration go with it instead of staying until exit.
    cairo_debug_reset_static_data();
    FcFini();
    return status;
}
