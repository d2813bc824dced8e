// The pieces of `aurelune tag` that are plain rules: the gains and their
// texts, which tracks make an album, the Ogg page checksum (against the
// value the format's description gives for a known page), and the tag
// command's help.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli/base/cli_error.h"
#include "cli/commands/command_line.h"
#include "cli/loudness_tags/album_groups.h"
#include "cli/loudness_tags/loudness_gains.h"
#include "cli/loudness_tags/opus_header_gain.h"

namespace aurelune::cli {
namespace {

TEST(LoudnessGains, ReferenceCeilingAndTexts) {
    struct Case {
        double loudness, peak, reference;
        std::optional<double> ceiling;
        double gain;
    };
    const Case cases[] = {
        {-28.76, 0.1, -18.0, std::nullopt, 10.76},  // quieter than the reference: raised
        {-9.0, 1.0, -18.0, std::nullopt, -9.0},     // louder: lowered
        {-9.0, 1.0, -23.0, -1.0, -14.0},            // a ceiling above the peak changes nothing
        {-40.0, 0.5, -18.0, -1.0, -1.0 - 20.0 * std::log10(0.5)},  // limited: peak lands on -1 dBTP
        {-40.0, 0.0, -18.0, -1.0, 22.0},            // no peak (nothing to limit by)
    };
    for (const Case& c : cases)
        EXPECT_NEAR(gainDb(c.loudness, c.peak, c.reference, c.ceiling), c.gain, 1e-9) << c.loudness;

    EXPECT_EQ(q78Of(5.78), 1480);  // 1479.68 to the nearest step
    EXPECT_EQ(q78Of(-0.001), 0);
    EXPECT_EQ(q78Of(200.0), 32767);
    EXPECT_EQ(q78Of(-200.0), -32768);
    EXPECT_EQ(gainText(-7.525), "-7.53 dB");
    EXPECT_EQ(gainText(-0.004), "0.00 dB");  // never "-0.00"
    EXPECT_EQ(peakText(0.98855349), "0.988553");
    EXPECT_EQ(referenceText(-18.0), "-18.00 LUFS");
}

TEST(AlbumGroups, ByFolderByTagAndByList) {
    const std::vector<AlbumKey> keys = {
        {"a/1.flac", "Blue", "Joni", -1}, {"a/2.flac", "Blue", "Joni", -1},
        {"b/1.flac", "Blue", "Joni", -1},  // same album in another folder
        {"b/2.flac", "Blue", "", -1},      // no album artist: the folder decides
        {"c/1.flac", "", "", -1},          // no album title
        {"d/1.flac", "Live", "", 0},       // named by a list
        {"e/9.flac", "Other", "", 0},
    };
    const auto tracksOf = [](const std::vector<AlbumGroup>& groups) {
        std::vector<std::vector<std::size_t>> out;
        for (const AlbumGroup& g : groups) out.push_back(g.album ? g.tracks : std::vector<std::size_t>{});
        return out;
    };
    using Tracks = std::vector<std::vector<std::size_t>>;
    EXPECT_EQ(tracksOf(albumGroups(keys, AlbumRule::none, {"list"})), (Tracks{{}, {}, {}, {}, {}, {5, 6}}));
    EXPECT_EQ(tracksOf(albumGroups(keys, AlbumRule::folder, {"list"})), (Tracks{{0, 1}, {2, 3}, {4}, {5, 6}}));
    EXPECT_EQ(tracksOf(albumGroups(keys, AlbumRule::tag, {"list"})), (Tracks{{0, 1, 2}, {3}, {}, {5, 6}}));
    EXPECT_EQ(folderPart("x.flac"), ".");
    EXPECT_EQ(folderPart("/x.flac"), "/");
}

TEST(OggCrc, KnownCheckValue) {
    // CRC-32/OGG (poly 0x04c11db7, no reflection, init 0, no final XOR)
    // of "123456789" is 0x89a1897f.
    const std::string text = "123456789";
    EXPECT_EQ(oggCrc(reinterpret_cast<const unsigned char*>(text.data()), text.size()), 0x89a1897fu);
}

TEST(TagCommandLine, OptionsAndHelp) {
    const char* argv[] = {"aurelune", "tag", "--album-by", "tag", "--reference", "-23", "--true-peak", "-1",
                          "-j", "3", "--opus-header-gain", "album", "-n", "x.flac"};
    const CommandLine line = parseCommandLine(14, argv);
    EXPECT_EQ(line.command, Command::tag);
    EXPECT_EQ(line.albumBy, "tag");
    EXPECT_EQ(line.reference, -23.0);
    EXPECT_TRUE(line.hasTruePeak);
    EXPECT_EQ(line.jobs, 3);
    EXPECT_TRUE(line.dryRun);
    EXPECT_EQ(line.operands, std::vector<std::string>{"x.flac"});

    const char* noAlbums[] = {"aurelune", "tag", "--opus-header-gain", "album", "x.opus"};
    EXPECT_THROW(parseCommandLine(5, noAlbums), UsageError);
    const char* none[] = {"aurelune", "tag"};
    EXPECT_THROW(parseCommandLine(2, none), UsageError);
    const char* processOnly[] = {"aurelune", "tag", "--gapless", "x.flac"};
    EXPECT_THROW(parseCommandLine(4, processOnly), UsageError);

    // tag's own entries, once each, and none of process's.
    const std::string help = commandHelpText(Command::tag);
    EXPECT_NE(help.find("--album-by RULE"), std::string::npos);
    EXPECT_NE(help.find("files measured at once"), std::string::npos);
    EXPECT_EQ(help.find("each in a thread on a chain"), std::string::npos);
    EXPECT_EQ(help.find("the delivery limiter on"), std::string::npos);
    EXPECT_EQ(commandHelpText(Command::process).find("--album-by"), std::string::npos);
}

}  // namespace
}  // namespace aurelune::cli
