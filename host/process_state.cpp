#include "host/process_state.h"

#include <cstdlib>

#include "processors/multiband_compressor.h"
#include "processors/singleband_compressor.h"
#include "processors/stereo_image_processor.h"
#include "settings/processor_settings.h"
#include "ui/meter_display.h"

namespace aurelune {

// Constant-initialised: these hold their values before any constructor runs.
ProcessorSettings liveSettings;
ProcessorSettings storedSettings = zeroSettings();

StereoImageProcessor* stereoImageProcessor = nullptr;
MultibandCompressor* multibandCompressor = nullptr;
SinglebandCompressor* singlebandCompressor = nullptr;

std::int32_t channelCount = 2;
int currentChannel = 0;
float* inputMeterDelayRing = nullptr;
std::int32_t inputMeterDelayRingSize = 0;
std::int32_t inputMeterDelayPosition = 0;
double inputPeakLeft = 0.0, inputPeakRight = 0.0;
double outputPeakLeft = 0.0, outputPeakRight = 0.0;
double meterRefreshAccumulator = 0.0;

std::atomic<bool> windowMode{false};
std::atomic<ws::Window> configurationWindow{nullptr};

void buildLibraryObjects() {
    stereoImageProcessor = new StereoImageProcessor();
    multibandCompressor = new MultibandCompressor();
    singlebandCompressor = new SinglebandCompressor();
    // The meter ring reads the three latencies, so it comes last.
    inputMeterDelayRingSize =
        singlebandCompressor->latency + multibandCompressor->latency + stereoImageProcessor->latency;
    inputMeterDelayRing = new float[inputMeterDelayRingSize]();
}

void resetLibraryForTesting() {
    delete stereoImageProcessor;
    delete multibandCompressor;
    delete singlebandCompressor;
    delete[] inputMeterDelayRing;

    copySettings(ProcessorSettings{}, liveSettings);
    copySettings(zeroSettings(), storedSettings);
    channelCount = 2;
    currentChannel = 0;
    inputMeterDelayPosition = 0;
    inputPeakLeft = inputPeakRight = outputPeakLeft = outputPeakRight = 0.0;
    meterRefreshAccumulator = 0.0;
    windowMode = false;
    configurationWindow = nullptr;
    singleGain = 1.0;
    inputPhaseCancellation = processedPhaseCancellation = 0.0;
    inputLevelDifference = processedLevelDifference = 0.0;
    resetMeterPositionCache(0);
    std::srand(1);

    buildLibraryObjects();
}

}  // namespace aurelune

namespace aurelune {
namespace {

// Runs while the library is being loaded, after every definition above (they
// are in this same file, so their order is the order of this file).
struct LibraryStartUp {
    LibraryStartUp() { buildLibraryObjects(); }
} libraryStartUp;

}  // namespace
}  // namespace aurelune
