#pragma once
// A delivery (process --loudness, --true-peak) kept on the files as written.
// The limited chain output meets the target and the ceiling; an encoder
// then changes both: a lossy codec adds peaks of its own (MP3 and Opus a
// few tenths of a dB on dense programme, AAC more) and its low-pass takes a
// little loudness away. So each output is made complete under its
// temporary name, decoded back and measured (delivery_check.h); if it
// misses the target by more than 0.1 LU or crosses the ceiling (a lossy
// format's first try has its limiter 0.5 dB under the ceiling already),
// the recorded chain pass is limited again - no second chain pass - with the
// loudness aimed at the target less what this encoder took or gave, and
// the limiter's ceiling lowered below the promised one by the most the
// encoder's peaks went over the limiter's, plus 0.1 dB, and encoded again:
// up to four tries; one within 0.05 LU ends them, else the nearest that
// keeps the promise is kept. When none does, the run fails (kExitDeliveryMissed) naming the
// file, the promise and what was reached, and nothing is written.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/audio_files/audio_output.h"
#include "cli/base/run_listener.h"
#include "cli/hosting/delivery_check.h"

namespace aurelune::cli {

// One limiting of the recorded chain pass.
struct LimitedTry {
    double gainDb = 0.0;
    double ceilingDbtp = -1.0;           // the limiter's, this try
    std::optional<double> chainLufs;     // the limited output's own loudness
    bool stoppedByBound = false;         // short where more gain bought too little (gain_search.h)
};

// What the tries are made of: the recorded chain pass limited as asked,
// and written out, complete and held (track_sink.h), by its owner
// (loudness_run.h).
class DeliveryPasses {
public:
    virtual ~DeliveryPasses() = default;
    // With a target: the gain the search finds for it at this ceiling;
    // without: `gainDb` as it is.
    virtual LimitedTry limit(std::optional<double> targetLufs, double gainDb, double ceilingDbtp) = 0;
    // The last limiting, every track's output made whole and held.
    virtual std::vector<std::unique_ptr<AudioOutput>> write() = 0;
};

struct DeliveredFiles {
    FileFigures figures;  // of the files as written
    bool targetMet = true;
    bool ceilingMet = true;
    int tries = 0;
    LimitedTry limited;   // the try written
    std::vector<std::unique_ptr<AudioOutput>> outputs;  // held, complete
};

// What a message names: the outputs, their format's title ("MP3") and
// whether it is lossy; the stream's layout.
struct DeliveredStream {
    std::string outputsName;
    std::string formatTitle;
    bool lossy = false;
    int channels = 2;
    int sampleRate = 44100;
};

// Throws CliError (kExitDeliveryMissed) when no try keeps `promise`;
// `tries` at most (1: the output as the chain made it, checked only).
DeliveredFiles deliverChecked(DeliveryPasses& passes, const DeliveryPromise& promise, double fixedGainDb,
                              const DeliveredStream& stream, int tries = 4);

// The paths the held outputs read from, in order.
std::vector<std::string> completePaths(const std::vector<std::unique_ptr<AudioOutput>>& outputs);

}  // namespace aurelune::cli
