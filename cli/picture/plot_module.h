#pragma once
// The picture of `process --plot` is drawn with Cairo, in a module of its own
// (aurelune_plot.so beside the play module): Cairo brings X11, fontconfig
// and FreeType with it, which every other command starts without. The
// executable loads the module only to draw, hands it the finished series
// and an open file, and gets back the outcome instead of an exception.

#include <string>

#include "cli/picture/gain_picture.h"

namespace aurelune::cli {

constexpr const char* kPlotModuleFileName = "aurelune_plot.so";

// Raised whenever GainPicture or the entry's meaning changes, so a module
// from another build is refused instead of misread.
constexpr int kPlotModuleVersion = 1;

enum class PictureFormat : int { png = 0, svg = 1, pdf = 2 };

// The format a picture's name asks for by its extension (.png, .svg, .pdf,
// in any case); throws UsageError for anything else.
PictureFormat pictureFormatFor(const std::string& path);

// Draws `picture` into the open file `descriptor` and returns kExitSuccess;
// on failure returns kExitFailure with the one-line reason in `error`.
#define AURELUNE_PLOT_ENTRY_NAME "aureluneDrawPicture"
using PlotModuleEntry = int (*)(const GainPicture* picture, int format, int descriptor, int version,
                                std::string* error);

// The executable's side. Loading throws CliError ("pictures are not
// available: ...") when the module is missing or broken; drawing throws the
// module's reason when it fails.
PlotModuleEntry loadPlotModule();
void drawPicture(PlotModuleEntry draw, const GainPicture& picture, PictureFormat format,
                 int descriptor);

}  // namespace aurelune::cli
