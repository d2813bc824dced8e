#pragma once
// How `play` learns that it is time to stop: Ctrl+C (SIGINT) or SIGTERM, or
// the playback thread reaching the end of the file or failing. Each of them
// writes a byte into one pipe, so the main thread can wait for all of them
// in one place - in poll(), or as a socket notifier in the window's event
// loop - and the signal handler does nothing but that write.
//
// A second Ctrl+C while the first is being handled gives the signal back to
// whatever handled it before (the clean-up of temporary files, then the
// default, which ends the process), so a stop that hangs can still be cut
// short. Signals that were ignored when this object was made (a background
// job, nohup) stay ignored. One object at a time; the handlers go with it.

#include <atomic>

namespace aurelune::cli {

class StopRequest {
public:
    // Throws CliError when the pipe cannot be made.
    StopRequest();
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // Readable once a stop has been asked for, by any cause.
    int descriptor() const { return readEnd_; }
    // Blocks until then.
    void wait() const;

    // The playback thread is done (end of file or failure).
    void playbackEnded();
    // A signal asked for the stop.
    bool interrupted() const;

private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

}  // namespace aurelune::cli
