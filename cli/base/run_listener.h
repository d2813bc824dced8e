#pragma once
// What a run tells the user along the way: the progress line of a batch, a
// worker's pipe to its parent, or nothing under --quiet. Every long job of
// the tool (processing, measuring a file) reports through one of these.

#include <string>

namespace aurelune::cli {

class RunListener {
public:
    virtual ~RunListener() = default;
    // `seconds` more of audio read from the inputs.
    virtual void advance(double seconds) = 0;
    // An input of `seconds` (its declared length) has been opened, for a
    // listener that did not know the length beforehand.
    virtual void expect(double) {}
    // One track's output is complete and in place (a gapless album's tracks
    // one by one, as each is cut from the stream).
    virtual void trackWritten() {}
    virtual void warn(const std::string& text) = 0;
};

}  // namespace aurelune::cli
