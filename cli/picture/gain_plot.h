#pragma once
// The picture of what the chain did to a file, drawn with Cairo: from the
// top, the short-term loudness of input and output with the output's
// full-scale values marked under it, the gain of every band (left and right)
// and of the wide-band stage as a heat map, and the stereo correlation of
// input and output; one time axis under all of them. kPictureWidth x
// kPictureHeight pixels (PNG) or points (SVG, PDF).

#include "cli/picture/gain_picture.h"
#include "cli/picture/plot_module.h"

namespace aurelune::cli {

// Writes the whole picture to the open file `descriptor`; throws
// std::runtime_error when Cairo or the file fails.
void drawGainPicture(const GainPicture& picture, PictureFormat format, int descriptor);

}  // namespace aurelune::cli
