#pragma once
// What `process --loudness` needs to reach a loudness through the delivery
// limiter: the chain's results of a whole stream kept in a temporary file,
// read back as often as the search for the gain needs.
//
// The results are kept as 32-bit floats in an unnamed temporary file in
// $TMPDIR (or /tmp; unnamed_file.h): 10.6 MB a minute of each value kept per frame at
// 44.1 kHz on disk (32 MB for stereo and the peak that process --loudness
// keeps beside it), a fixed buffer in memory. The file disappears with this
// object, or with the process.

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace aurelune::cli {

class ProgrammeSpill {
public:
    // Throws CliError when no temporary file can be made.
    explicit ProgrammeSpill(int channels);
    ~ProgrammeSpill();
    ProgrammeSpill(const ProgrammeSpill&) = delete;
    ProgrammeSpill& operator=(const ProgrammeSpill&) = delete;

    // Interleaved frames of values; throws CliError when the disk is full.
    void append(const double* values, int frames);
    long long frames() const { return frames_; }
    // Every frame from the start, in order, in runs of at most 8192 frames
    // (values in a buffer the callback may change).
    void replay(const std::function<void(double* values, int frames)>& run);

private:
    int channels_;
    std::FILE* file_;
    long long frames_ = 0;
    std::vector<float> floats_;
    std::vector<double> values_;
};

}  // namespace aurelune::cli
