// A gapless album runs as one stream on one processor; its tracks are
// counted one by one as each is cut from the stream and written, so the
// progress line moves from "processing 1/3" to "2/3" while the album runs
// instead of staying at 1/3 until it ends.

#include <string>
#include <vector>

#include "cli/batch/batch_inputs.h"
#include "cli/batch/process_plan.h"
#include "cli/commands/command_line.h"
#include "cli/commands/run_options.h"
#include "cli/hosting/track_stream.h"
#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

// The seconds of input read when each track's output was in place.
class TrackCounter : public RunListener {
public:
    void advance(double seconds) override { read += seconds; }
    void warn(const std::string&) override {}
    void trackWritten() override { readAtEachTrack.push_back(read); }

    double read = 0;
    std::vector<double> readAtEachTrack;
};

class TrackCounting : public CliTest {};

TEST_F(TrackCounting, GaplessTracksAreCountedAsEachIsWritten) {
    std::vector<std::string> words = {"aurelune", "process", "--gapless", "-q", "--plugin",
                                      standinPluginPath(), "--output-dir", at("out")};
    for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
        writeWav(at(name), makeTestSignal(3 * 44100, 2, 44100));
        words.push_back(at(name));
    }
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    line.operands = batchInputs(inputSelectionOf(line));
    mkdir(at("out").c_str(), 0755);

    TrackCounter counter;
    processTracks(streamOptionsOf(line), planTracks(planOptionsOf(line)), counter);
    ASSERT_EQ(counter.readAtEachTrack.size(), 3u);
    // The first track is in place with the last not yet read, and each is
    // counted once.
    EXPECT_LT(counter.readAtEachTrack[0], 7.0);
    EXPECT_LT(counter.readAtEachTrack[0], counter.readAtEachTrack[2]);
    EXPECT_NEAR(counter.readAtEachTrack[2], 9.0, 1e-9);
    EXPECT_EQ(readAudio(at("out/three.wav")).frames(), 3 * 44100);
}

}  // namespace
}  // namespace aurelune::cli::test
