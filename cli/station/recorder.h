#pragma once
// The processed programme recorded in files of `split_seconds` (an hour by
// default), each split at a whole multiple of that length of the local
// time of day, so that hourly files begin on the hour: the first one from
// the start to the next such moment. Times are the programme's own (the
// start's wall-clock time plus the audio made since), which is the wall
// clock for a paced station. Names: FOLDER/YYYY-MM-DD_HH-MM-SS.flac (or
// .wav), the time the file's first frame went out.
//
// Each file is written under a hidden name and appears whole once it is
// complete (audio_output.h): a listener of the folder never sees half a
// file, a crash leaves the finished files as they were. On stop (SIGTERM)
// the file under way is finished and appears with what it holds. A file
// that cannot be written is logged and the next one tried; the station
// goes on.

#include <cstdint>
#include <memory>
#include <string>

#include "cli/station/station_config.h"
#include "cli/station/station_output.h"

namespace aurelune::cli {
class AudioOutput;
}

namespace aurelune::cli::station {

// The local time `epochSeconds` as the recording names it ("2027-01-05_14-00-00").
std::string recordingName(std::int64_t epochSeconds);
// The next moment after `epochSeconds` that is a whole multiple of
// `splitSeconds` of the local time of day.
std::int64_t nextSplit(std::int64_t epochSeconds, int splitSeconds);

class Recorder : public StationOutput {
public:
    // `startEpochSeconds`: the wall-clock time of the programme's first frame.
    Recorder(const RecordingConfig& config, int sampleRate, int channels, double startEpochSeconds);
    ~Recorder() override;

    std::string status() const override;
    std::uint64_t filesWritten() const { return filesWritten_.load(std::memory_order_relaxed); }

protected:
    void run() override;

private:
    void openFile();
    void closeFile();

    RecordingConfig config_;
    double startEpoch_;
    std::uint64_t framesWritten_ = 0;  // of the whole programme
    std::uint64_t fileEndFrame_ = 0;   // where the file under way ends
    std::unique_ptr<AudioOutput> file_;
    std::string fileName_;
    std::atomic<std::uint64_t> filesWritten_{0};
    std::atomic<bool> failing_{false};
};

}  // namespace aurelune::cli::station
