#include "cli/commands/run_options.h"

namespace aurelune::cli {

ProcessorOptions processorOptionsOf(const CommandLine& line) {
    ProcessorOptions options;
    options.pluginPath = line.pluginPath;
    options.settingsPath = line.settingsPath;
    options.moduleIndex = line.moduleIndex;
    // --true-peak and --loudness: the delivery limiter on at the ceiling
    // asked for (with --loudness alone: -1 dBTP).
    options.limit = deliveryAsked(line);
    options.ceilingDbtp = line.truePeak;
    options.runSetsGain = line.hasLoudness;
    return options;
}

StreamOptions streamOptionsOf(const CommandLine& line) {
    StreamOptions options;
    options.processor = processorOptionsOf(line);
    options.blockFrames = line.blockFrames;
    options.keepDelay = line.keepDelay;
    options.allowShort = line.allowShort;
    options.output.quality = line.quality;
    options.output.bitrateKbps = line.bitrateKbps;
    options.output.mayReplace = line.overwrite;
    if (line.hasLoudness) options.loudnessLufs = line.loudness;
    options.loudnessAtAnyCost = line.loudnessAtAnyCost;
    return options;
}

AnalysisOptions analysisOptionsOf(const CommandLine& line, const std::string& picturePath) {
    AnalysisOptions options;
    options.picturePath = picturePath;
    options.mayReplacePicture = line.overwrite;
    options.quiet = line.quiet;
    return options;
}

InputSelection inputSelectionOf(const CommandLine& line) {
    InputSelection selection;
    selection.named = line.operands;
    selection.listPath = line.filesFrom;
    selection.nulSeparated = line.nulSeparated;
    selection.shardIndex = line.shardIndex;
    selection.shardCount = line.shardCount;
    return selection;
}

PlanOptions planOptionsOf(const CommandLine& line) {
    PlanOptions plan;
    plan.operands = line.operands;
    plan.outputFolder = line.outputFolder;
    plan.formatName = line.formatName;
    plan.keepFoldersBase = line.keepFoldersBase;
    plan.gapless = line.gapless;
    plan.overwrite = line.overwrite;
    plan.skipExisting = line.skipExisting;
    plan.followOutputLinks = line.followOutputLinks;
    plan.quality = line.quality;
    plan.bitrateKbps = line.bitrateKbps;
    plan.bits = line.bits;
    plan.sixteenBits = !line.pluginPath.empty();
    return plan;
}

BatchOptions batchOptionsOf(const CommandLine& line) {
    BatchOptions batch;
    batch.stream = streamOptionsOf(line);
    batch.report = line.report;
    batch.log = !line.logPath.empty();
    batch.logPath = line.logPath;
    batch.loudnessTags = line.loudnessTags;
    batch.skipExisting = line.skipExisting;
    return batch;
}

TaggingOptions taggingOptionsOf(const CommandLine& line) {
    TaggingOptions options;
    options.referenceLufs = line.reference;
    if (line.hasTruePeak) options.ceilingDbtp = line.truePeak;
    options.writing.id3v2Version = line.id3v2Version;
    options.writing.lowercase = line.lowercase;
    options.writing.stripOthers = line.stripOthers;
    if (line.opusHeaderGain == "track") options.opusHeader = OpusHeaderGain::track;
    if (line.opusHeaderGain == "album") options.opusHeader = OpusHeaderGain::album;
    options.keepTimes = line.keepTimes;
    return options;
}

TagBatchOptions tagBatchOptionsOf(const CommandLine& line) {
    TagBatchOptions options;
    options.selection = inputSelectionOf(line);
    options.tagging = taggingOptionsOf(line);
    if (line.albumBy == "folder") options.albumRule = AlbumRule::folder;
    if (line.albumBy == "tag") options.albumRule = AlbumRule::tag;
    options.albumLists = line.albumLists;
    options.skipTagged = line.skipTagged;
    options.dryRun = line.dryRun;
    options.quiet = line.quiet;
    options.jobs = line.jobs;
    options.logPath = line.logPath;
    options.reportPath = line.reportTo;
    return options;
}

}  // namespace aurelune::cli
