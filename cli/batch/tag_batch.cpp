#include "cli/batch/tag_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/audio_files/atomic_file.h"
#include "cli/base/cli_error.h"
#include "cli/base/json_text.h"
#include "cli/batch/batch_inputs.h"
#include "cli/batch/file_list.h"
#include "cli/batch/file_threads.h"
#include "cli/batch/run_log.h"
#include "cli/batch/run_progress.h"
#include "cli/batch/shard.h"
#include "cli/loudness_tags/loudness_gains.h"

namespace aurelune::cli {
namespace {

// One input and what became of it.
struct Entry {
    explicit Entry(std::string name) : path(std::move(name)) {}
    std::string path;
    int list = -1;
    std::optional<InspectedTrack> inspected;
    std::optional<MeasuredTrack> measured;
    std::optional<TrackTags> tags;
    TrackStatus status = TrackStatus::written;
    int exitStatus = kExitSuccess;
    std::string reason;
    double seconds = 0.0;
    bool done = false;  // its outcome is settled (failed or skipped) before writing

    void fail(const CliError& error) {
        status = TrackStatus::failed;
        exitStatus = error.status();
        reason = error.what();
        done = true;
    }
};

// The run's progress line, shared by the threads.
class SharedProgress : public RunListener {
public:
    explicit SharedProgress(RunProgress& progress) : progress_(progress) {}
    void advance(double seconds) override {
        std::lock_guard<std::mutex> guard(lock_);
        progress_.advance(seconds);
    }
    void warn(const std::string& text) override {
        std::lock_guard<std::mutex> guard(lock_);
        progress_.warn(text);
    }
    void error(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock_);
        progress_.error(text);
    }
    template <typename Action>
    void locked(Action action) {
        std::lock_guard<std::mutex> guard(lock_);
        action(progress_);
    }

private:
    RunProgress& progress_;
    std::mutex lock_;
};

// `work(i)` for every i below `count`, on up to `jobs` threads.
void inParallel(std::size_t count, int jobs, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
    };
    const int threads = std::max(1, std::min<int>(jobs, static_cast<int>(count)));
    std::vector<std::thread> running;
    for (int i = 1; i < threads; ++i) running.emplace_back(run);
    run();
    for (std::thread& thread : running) thread.join();
}

bool sameFileOrName(const std::string& a, const std::string& b) { return a == b || sameFile(a, b); }

std::string csvCell(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string number(const std::optional<double>& value, const char* format) {
    if (!value || !std::isfinite(*value)) return "";
    char text[48];
    std::snprintf(text, sizeof text, format, *value);
    return text;
}

std::optional<double> decibelsOf(const std::optional<double>& linear) {
    if (!linear || *linear <= 0.0) return std::nullopt;
    return 20.0 * std::log10(*linear);
}

const char* statusName(const Entry& entry, bool dryRun) {
    switch (entry.status) {
        case TrackStatus::written: return dryRun ? "dry run" : "written";
        case TrackStatus::skipped: return "skipped";
        case TrackStatus::failed: return "failed";
    }
    return "";
}

// The figures of a report row.
struct Row {
    std::optional<double> loudness, range, peak, trackGain, albumLoudness, albumPeak, albumGain;
    std::string container;
    bool limited = false;
};

Row rowOf(const Entry& entry) {
    Row row;
    if (entry.inspected) row.container = containerName(entry.inspected->container);
    if (entry.measured) {
        row.loudness = entry.measured->loudnessLufs;
        row.range = entry.measured->figures.loudnessRangeLu;
        row.peak = entry.measured->peak;
    }
    if (entry.tags) {
        row.trackGain = entry.tags->trackGainDb;
        row.albumLoudness = entry.tags->albumLoudnessLufs;
        row.albumPeak = entry.tags->albumPeak;
        row.albumGain = entry.tags->albumGainDb;
        row.limited = entry.tags->trackGainLimited || entry.tags->albumGainLimited;
    }
    return row;
}

std::string csvReport(const std::vector<Entry>& entries, double reference, bool dryRun) {
    std::string text =
        "file,container,status,loudness_lufs,range_lu,true_peak,true_peak_dbtp,track_gain_db,"
        "album_loudness_lufs,album_peak,album_gain_db,reference_lufs,clipping_prevented,reason\n";
    for (const Entry& entry : entries) {
        const Row row = rowOf(entry);
        text += csvCell(entry.path) + "," + row.container + "," + statusName(entry, dryRun) + "," +
                number(row.loudness, "%.2f") + "," + number(row.range, "%.2f") + "," +
                number(row.peak, "%.6f") + "," + number(decibelsOf(row.peak), "%.2f") + "," +
                number(row.trackGain, "%.2f") + "," + number(row.albumLoudness, "%.2f") + "," +
                number(row.albumPeak, "%.6f") + "," + number(row.albumGain, "%.2f") + "," +
                number(reference, "%.2f") + "," + (entry.tags ? (row.limited ? "yes" : "no") : "") + "," +
                csvCell(entry.reason) + "\n";
    }
    return text;
}

std::string jsonReport(const std::vector<Entry>& entries, double reference, bool dryRun) {
    std::string text = "[\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const Row row = rowOf(entry);
        text += "  {\"file\": " + jsonString(entry.path) + ", \"container\": " +
                (row.container.empty() ? "null" : jsonString(row.container)) + ", \"status\": \"" +
                statusName(entry, dryRun) + "\", \"loudness_lufs\": " + jsonNumber(row.loudness) +
                ", \"range_lu\": " + jsonNumber(row.range) + ", \"true_peak\": " + jsonNumber(row.peak) +
                ", \"true_peak_dbtp\": " + jsonNumber(decibelsOf(row.peak)) +
                ", \"track_gain_db\": " + jsonNumber(row.trackGain) +
                ", \"album_loudness_lufs\": " + jsonNumber(row.albumLoudness) +
                ", \"album_peak\": " + jsonNumber(row.albumPeak) + ", \"album_gain_db\": " +
                jsonNumber(row.albumGain) + ", \"reference_lufs\": " + jsonNumber(reference) +
                ", \"clipping_prevented\": " + (entry.tags ? (row.limited ? "true" : "false") : "null") +
                ", \"tags\": {";
        if (entry.tags) {
            for (std::size_t f = 0; f < entry.tags->fields.size(); ++f)
                text += (f == 0 ? "" : ", ") + jsonString(entry.tags->fields[f].name) + ": " +
                        jsonString(entry.tags->fields[f].value);
        }
        text += "}, \"opus_output_gain\": " +
                (entry.tags && entry.tags->opusOutputGain ? std::to_string(*entry.tags->opusOutputGain)
                                                          : std::string("null")) +
                ", \"reason\": " + (entry.reason.empty() ? "null" : jsonString(entry.reason)) + "}" +
                (i + 1 < entries.size() ? "," : "") + "\n";
    }
    return text + "]\n";
}

void writeReport(const std::string& path, const std::string& text) {
    if (path == "-") {
        std::fputs(text.c_str(), stdout);
        if (std::fflush(stdout) != 0) throw CliError("cannot write the report to standard output");
        return;
    }
    AtomicFile file(path, true);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(file.descriptor(), text.data() + done, text.size() - done);
        if (put < 0) throw CliError("cannot write " + systemErrorText(path, errno));
        done += static_cast<std::size_t>(put);
    }
    file.commit();
}

// What a dry run prints of one file.
std::string dryRunText(const Entry& entry) {
    std::string text = entry.path + "\n";
    for (const TagField& field : entry.tags->fields) text += "  " + field.name + "=" + field.value + "\n";
    if (entry.tags->opusOutputGain)
        text += "  output gain (Opus header)=" + std::to_string(*entry.tags->opusOutputGain) + " (" +
                gainText(*entry.tags->opusOutputGain / 256.0) + ")\n";
    return text;
}

}  // namespace

int runTagBatch(const TagBatchOptions& options) {
    // Every input: those selected, then each album list's.
    InputSelection everything = options.selection;
    everything.shardCount = 0;
    std::vector<Entry> all;
    for (std::string& path : batchInputs(everything)) all.emplace_back(std::move(path));
    std::vector<std::string> listNames;
    for (std::size_t l = 0; l < options.albumLists.size(); ++l) {
        listNames.push_back(options.albumLists[l]);
        for (std::string& path : readFileList(options.albumLists[l], false)) {
            // A track already named keeps its place and joins the album.
            auto found = std::find_if(all.begin(), all.end(),
                                      [&](const Entry& e) { return sameFileOrName(e.path, path); });
            if (found == all.end()) {
                all.emplace_back(std::move(path));
                found = all.end() - 1;
            }
            if (found->list >= 0 && found->list != static_cast<int>(l))
                throw UsageError(found->path + " is in two album lists (" + options.albumLists[static_cast<std::size_t>(found->list)] +
                                 ", " + options.albumLists[l] + ")");
            found->list = static_cast<int>(l);
        }
    }
    if (all.empty() && options.selection.listPath.empty()) throw UsageError("'tag' needs at least one file");

    // Albums by tag need the tags read before the groups are known.
    if (options.albumRule == AlbumRule::tag) {
        inParallel(all.size(), options.jobs, [&](std::size_t i) {
            try {
                all[i].inspected = inspectTrack(all[i].path);
            } catch (const CliError& error) {
                all[i].fail(error);
            }
        });
    }
    std::vector<AlbumKey> keys;
    for (const Entry& entry : all) {
        AlbumKey key{entry.path, "", "", entry.list};
        if (entry.inspected) {
            key.album = entry.inspected->facts.album;
            key.albumArtist = entry.inspected->facts.albumArtist;
        }
        keys.push_back(key);
    }
    std::vector<AlbumGroup> groups = albumGroups(keys, options.albumRule, listNames);
    if (options.selection.shardCount != 0) {
        const ShareRange share = shareOf(groups.size(), Shard{options.selection.shardIndex, options.selection.shardCount});
        groups = std::vector<AlbumGroup>(groups.begin() + static_cast<std::ptrdiff_t>(share.first),
                                         groups.begin() + static_cast<std::ptrdiff_t>(share.end));
    }
    // This task's files, in the order given.
    std::vector<std::size_t> mine;
    for (const AlbumGroup& group : groups) mine.insert(mine.end(), group.tracks.begin(), group.tracks.end());
    std::sort(mine.begin(), mine.end());

    std::unique_ptr<RunLog> log;
    if (!options.logPath.empty()) log = std::make_unique<RunLog>(options.logPath);
    if (!options.reportPath.empty() && options.reportPath != "-")
        refuseToReplace(options.reportPath, [&] {
            std::vector<std::string> paths;
            for (const Entry& entry : all) paths.push_back(entry.path);
            return paths;
        }(), true);

    const int jobs = options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    RunProgress progress(0.0, static_cast<int>(mine.size()), options.quiet || options.reportPath == "-", "measuring");
    progress.setFilesAtOnce(jobs);
    SharedProgress shared(progress);

    // Inspected, then skipped when tagged already (an album when all its
    // tracks are), then measured.
    std::vector<const AlbumGroup*> groupOf(all.size(), nullptr);
    for (const AlbumGroup& group : groups)
        for (std::size_t t : group.tracks) groupOf[t] = &group;
    inParallel(mine.size(), jobs, [&](std::size_t k) {
        Entry& entry = all[mine[k]];
        const auto started = std::chrono::steady_clock::now();
        try {
            if (!entry.done && !entry.inspected) entry.inspected = inspectTrack(entry.path);
        } catch (const CliError& error) {
            entry.fail(error);
        }
        entry.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    });
    if (options.skipTagged) {
        for (const AlbumGroup& group : groups) {
            const bool tagged = std::all_of(group.tracks.begin(), group.tracks.end(), [&](std::size_t t) {
                return all[t].inspected && alreadyTagged(*all[t].inspected, group.album);
            });
            if (!tagged) continue;
            for (std::size_t t : group.tracks) {
                all[t].status = TrackStatus::skipped;
                all[t].reason = "tagged already";
                all[t].done = true;
            }
        }
    }
    inParallel(mine.size(), jobs, [&](std::size_t k) {
        Entry& entry = all[mine[k]];
        if (entry.done) return;
        const auto started = std::chrono::steady_clock::now();
        try {
            entry.measured = measureTrack(*entry.inspected, &shared);
        } catch (const CliError& error) {
            entry.fail(error);
        }
        entry.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        shared.locked([&](RunProgress& p) { entry.done && entry.status == TrackStatus::failed ? p.fileFailed() : p.fileDone(); });
    });

    // Each group: its tags, then (unless a dry run) every copy made and only
    // then renamed; an album with a failed track is not tagged at all.
    inParallel(groups.size(), jobs, [&](std::size_t g) {
        const AlbumGroup& group = groups[g];
        std::vector<Entry*> members;
        for (std::size_t t : group.tracks) members.push_back(&all[t]);
        if (std::all_of(members.begin(), members.end(), [](const Entry* e) { return e->status == TrackStatus::skipped; }))
            return;
        const auto failed = std::find_if(members.begin(), members.end(),
                                         [](const Entry* e) { return e->status == TrackStatus::failed; });
        if (failed != members.end()) {
            for (Entry* entry : members) {
                if (entry->status == TrackStatus::failed) continue;
                entry->status = TrackStatus::failed;
                entry->exitStatus = (*failed)->exitStatus;
                entry->reason = entry->path + ": not tagged: its album (" + group.name + ") has a track that failed, " +
                                (*failed)->path;
            }
            return;
        }
        std::vector<const MeasuredTrack*> measured;
        for (Entry* entry : members) measured.push_back(&*entry->measured);
        std::vector<TrackTags> tags = tagsOf(measured, group.album, options.tagging);
        for (std::size_t i = 0; i < members.size(); ++i) members[i]->tags = tags[i];
        if (options.dryRun) return;
        const auto started = std::chrono::steady_clock::now();
        try {
            std::vector<std::unique_ptr<PreparedTrack>> prepared;
            for (Entry* entry : members) prepared.push_back(std::make_unique<PreparedTrack>(*entry->tags, options.tagging));
            for (auto& copy : prepared) copy->commit();
        } catch (const CliError& error) {
            // Which file refused is in the reason; the album's others are untouched.
            for (Entry* entry : members) {
                entry->status = TrackStatus::failed;
                entry->exitStatus = error.status();
                entry->reason = members.size() > 1 ? std::string(error.what()) + " (its album, " + group.name +
                                                         ", is not tagged)"
                                                   : error.what();
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        for (Entry* entry : members) entry->seconds += seconds / static_cast<double>(members.size());
    });

    // What became of each file, in the order given.
    int failedCount = 0, doneCount = 0, status = kExitSuccess;
    std::vector<Entry> rows;
    for (std::size_t t : mine) {
        const Entry& entry = all[t];
        rows.push_back(entry);
        if (entry.status == TrackStatus::failed) {
            progress.error(entry.reason);
            ++failedCount;
            status = combinedStatus(status, entry.exitStatus);
        } else {
            ++doneCount;
        }
        // Standard output holds one thing: the report when it goes there.
        if (options.dryRun && entry.tags && options.reportPath != "-") {
            progress.erase();
            std::fputs(dryRunText(entry).c_str(), stdout);
        }
        if (log) {
            TrackOutcome outcome;
            outcome.input = entry.path;
            outcome.output = options.dryRun ? "" : entry.path;
            outcome.status = entry.status;
            outcome.exitStatus = entry.exitStatus;
            outcome.reason = entry.reason;
            outcome.seconds = entry.seconds;
            if (entry.measured) {
                outcome.measured = true;
                outcome.before = levelsOf(entry.measured->figures);
            }
            if (entry.tags) {
                outcome.targetLufs = entry.inspected->container == TagContainer::opus ? kR128ReferenceLufs
                                                                                       : options.tagging.referenceLufs;
                outcome.gainDb = entry.tags->trackGainDb;
            }
            log->record(outcome);
        }
    }
    if (std::fflush(stdout) != 0) throw CliError("cannot write to standard output");
    if (!options.reportPath.empty()) {
        const std::string text = options.reportPath.size() > 5 &&
                                         options.reportPath.compare(options.reportPath.size() - 5, 5, ".json") == 0
                                     ? jsonReport(rows, options.tagging.referenceLufs, options.dryRun)
                                     : csvReport(rows, options.tagging.referenceLufs, options.dryRun);
        writeReport(options.reportPath, text);
    }
    progress.finish();
    if (failedCount > 0 && doneCount > 0) {
        progress.error(std::to_string(failedCount) + " of " + std::to_string(failedCount + doneCount) +
                       " files failed (each named above); the others are tagged");
        return kExitSomeFailed;
    }
    return status;
}

}  // namespace aurelune::cli
