#pragma once
// `aurelune tag`: the loudness tags of many files, `jobs` files measured at
// once. The inputs are those of the selection (operands, --files-from) and
// of the album lists; they are grouped into albums (album_groups.h) before
// --shard takes its share, so that an album is never cut between tasks.
//
// Every file is inspected and measured before anything is written; an album
// one of whose tracks fails is not tagged at all (each of its tracks named,
// with the reason). A dry run writes nothing and prints, per file, the tags
// it would write. --log gets one line per file (run_log.h: "written",
// "skipped" for a file already tagged, "failed"); the report (CSV, or JSON
// for a name ending in .json; "-" standard output) one row per file.

#include <string>
#include <vector>

#include "cli/batch/batch_options.h"
#include "cli/loudness_tags/album_groups.h"
#include "cli/loudness_tags/loudness_tagging.h"

namespace aurelune::cli {

struct TagBatchOptions {
    InputSelection selection;
    TaggingOptions tagging;
    AlbumRule albumRule = AlbumRule::none;
    std::vector<std::string> albumLists;  // files naming one album's tracks each
    bool skipTagged = false;              // a file (an album) tagged already is not measured
    bool dryRun = false;
    bool quiet = false;
    int jobs = 0;                         // 0: one per processor
    std::string logPath;
    std::string reportPath;
};

// The exit status: 0 when every file was tagged (or skipped), else the
// status the failed ones share (kExitFailure when they differ), or
// kExitSomeFailed when others were tagged.
int runTagBatch(const TagBatchOptions& options);

}  // namespace aurelune::cli
