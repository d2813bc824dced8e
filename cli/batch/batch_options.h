#pragma once
// What a batch is asked to do, in the batch's own terms: which inputs a
// task takes (batch_inputs.h), how the plan names and checks the outputs
// (process_plan.h), and how each track runs and what is kept of it
// (file_threads.h, worker_pool.h). The command line fills these; nothing
// here knows its options.

#include <optional>
#include <string>
#include <vector>

#include "cli/hosting/track_stream.h"

namespace aurelune::cli {

// The inputs of one task: the named ones followed by those of a list, and
// of those only its share.
struct InputSelection {
    std::vector<std::string> named;
    std::string listPath;       // one path a line ("-": standard input); empty: no list
    bool nulSeparated = false;  // the list's names end in NUL, not a line end
    long long shardIndex = 0;   // the share K of N, K counted from 0
    long long shardCount = 0;   // N; 0: every input
};

// How the outputs are named and what may stand in their way.
struct PlanOptions {
    // With an output folder every operand is an input; without one the
    // operands are the input and the output.
    std::vector<std::string> operands;
    std::string outputFolder;
    std::string formatName;       // the output format by name; empty: by the output's name
    std::string keepFoldersBase;  // outputs keep their folders below this
    bool gapless = false;         // the inputs are one continuous stream
    bool overwrite = false;       // an existing output may be replaced
    bool skipExisting = false;    // an input whose output exists is done
    bool followOutputLinks = false;  // write through links that lead out of the output folder
    int quality = -1;             // as asked, to check it against the format
    int bitrateKbps = 0;
    int bits = 0;                 // 16, 24 or 32 (floats); 0: as the input holds it
    bool sixteenBits = false;     // the processor takes and gives 16 bits only (a plug-in library)
};

// How each track of a batch runs, and what is measured of it.
struct BatchOptions {
    StreamOptions stream;
    bool report = false;  // each track measured and its report line kept
    bool log = false;     // each track measured for its log line
    std::string logPath;  // the log (a worker process writes its own written line)
    bool loudnessTags = false;  // each output tagged as written (processed_output_tags.h)
    // --skip-existing: an output that another run finishes while this one
    // waits for or works on the track is kept, and the track skipped.
    bool skipExisting = false;
};

}  // namespace aurelune::cli
