#pragma once
// A one-line progress bar on standard error, drawn only when standard error
// is a terminal, so logs and pipes get nothing but the messages that matter.

#include <cstdio>
#include <string>

namespace aurelune::cli {

class ProgressBar {
public:
    // `total` frames to go; 0 when the input does not say.
    ProgressBar(std::string label, long long total, int sampleRate);
    ~ProgressBar();  // erases the bar
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(long long done);
    void finish();

    // The line for `done` of `total` frames, `width` characters wide at most.
    static std::string render(const std::string& label, long long done, long long total,
                              int sampleRate, int width);

private:
    std::string label_;
    long long total_;
    int sampleRate_;
    bool enabled_;
    bool drawn_ = false;
    int width_ = 80;
    long long lastStep_ = -1;  // redraw only when this changes
};

}  // namespace aurelune::cli
