#include "cli/hosting/delivery_tries.h"

#include <cmath>
#include <cstdio>

#include "cli/base/cli_error.h"
#include "cli/hosting/gain_search.h"

namespace aurelune::cli {
namespace {

// Below what the encoder's peaks went over, so that the next try lands
// under the ceiling, not on it.
constexpr double kCeilingMargin = 0.1;  // dB
constexpr double kLossyHeadroom = 0.5;  // dB
// Loudness within this of the target ends the tries; within 0.1 LU a try
// still keeps the promise, and the nearest is kept.
constexpr double kLoudnessAim = 0.05;  // LU
// The most the limiter's ceiling is lowered for an encoder.
constexpr double kMostLowered = 6.0;  // dB

std::string figureText(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string failure(const DeliveryPromise& promise, const DeliveredFiles& best, const LimitedTry& first,
                    const DeliveredStream& stream) {
    std::string text = stream.outputsName + ": ";
    const bool loud = !meetsTarget(promise, best.figures);
    const bool over = !meetsCeiling(promise, best.figures);
    if (loud) {
        text += "reaches " + figureText("%.2f", *best.figures.loudnessLufs) + " LUFS, not " +
                figureText("%.1f", *promise.targetLufs);
        // The limited chain output already short of the target: more gain
        // only makes the limiter hold its gain down, its release capping
        // the loudness of a programme with such peaks.
        // (The first try, or the one written: a later try's ceiling may
        // have been lowered for the file's peaks.)
        auto shortOf = [&](const LimitedTry& limited) {
            return limited.chainLufs && std::fabs(*limited.chainLufs - *promise.targetLufs) > kLoudnessTolerance;
        };
        const LimitedTry& limiting = shortOf(first) ? first : best.limited;
        if (shortOf(limiting)) {
            text += ": the limiter cannot make it louder under " +
                    figureText("%.1f", limiting.ceilingDbtp) + " dBTP";
            // Where the search stopped short of the gain's range: the gain
            // it gave, and the bound.
            if (limiting.stoppedByBound)
                text += " (at " + figureText("%+.2f", limiting.gainDb) + " dB, where 1 dB more gain buys less than " +
                        figureText("%.2f", GainSearch::kLeastWorth) + " LU; --loudness-at-any-cost gives it anyway)";
        }
        if (over) text += ", and ";
    }
    if (over)
        text += "peaks at " + figureText("%+.2f", best.figures.truePeakDbtp) + " dBTP, over the " +
                figureText("%.1f", promise.ceilingDbtp) + " dBTP ceiling";
    if (stream.lossy)
        text += " in the " + stream.formatTitle + " file after " + std::to_string(best.tries) +
                (best.tries == 1 ? " try" : " tries") +
                (over ? " (its encoder adds peaks of its own: a higher --bitrate or a lower "
                        "--true-peak leaves them room)"
                      : "");
    return text + "; nothing written";
}

}  // namespace

std::vector<std::string> completePaths(const std::vector<std::unique_ptr<AudioOutput>>& outputs) {
    std::vector<std::string> paths;
    for (const std::unique_ptr<AudioOutput>& output : outputs) paths.push_back(output->completePath());
    return paths;
}

DeliveredFiles deliverChecked(DeliveryPasses& passes, const DeliveryPromise& promise, double fixedGainDb,
                              const DeliveredStream& stream, int tries) {
    std::optional<double> aim = promise.targetLufs;
    // A lossy encoder's peaks go over the limiter's ceiling on most loud
    // programme: its first try leaves them some room.
    double ceiling = promise.ceilingDbtp - (stream.lossy ? kLossyHeadroom : 0.0);
    LimitedTry first;
    DeliveredFiles last;       // the latest try, for the message
    DeliveredFiles kept;       // the nearest try that keeps the promise
    double keptError = HUGE_VAL;
    double overshoot = 0.0;  // the most the file's peaks went over the limiter's ceiling
    for (int attempt = 1; attempt <= tries; ++attempt) {
        DeliveredFiles now;
        now.tries = attempt;
        now.limited = passes.limit(aim, fixedGainDb, ceiling);
        if (attempt == 1) first = now.limited;
        now.outputs = passes.write();
        now.figures = measureWrittenFiles(completePaths(now.outputs), stream.channels);
        now.targetMet = meetsTarget(promise, now.figures);
        now.ceilingMet = meetsCeiling(promise, now.figures);
        const double error = promise.targetLufs && now.figures.loudnessLufs
                                 ? std::fabs(*now.figures.loudnessLufs - *promise.targetLufs)
                                 : 0.0;
        // Within the promise: kept if nearer than any before; done if well
        // within it (other BS.1770 meters read a few thousandths apart).
        if (now.targetMet && now.ceilingMet) {
            if (error <= kLoudnessAim) return now;
            if (error < keptError) {
                keptError = error;
                kept = std::move(now);
                last = DeliveredFiles{kept.figures, kept.targetMet, kept.ceilingMet, kept.tries, kept.limited, {}};
            } else {
                last = std::move(now);
            }
        } else {
            last = std::move(now);
        }
        // Short of the target in the limiter already (not in the encoder):
        // no try makes it louder.
        if (!last.targetMet && last.limited.chainLufs &&
            std::fabs(*last.limited.chainLufs - *aim) > kLoudnessTolerance)
            break;
        // The encoder's peaks over the limiter's ceiling vary from one
        // encoding to the next and grow as the limiter works harder: the
        // next ceiling leaves room for the most seen so far.
        overshoot = std::max(overshoot, last.figures.truePeakDbtp - ceiling);
        if (!last.ceilingMet) {
            if (ceiling <= promise.ceilingDbtp - kMostLowered) break;
            ceiling = std::max(promise.ceilingDbtp - kMostLowered,
                               std::min(ceiling, promise.ceilingDbtp - overshoot) - kCeilingMargin);
        }
        // What this encoder takes or gives, taken into the aim.
        if (aim && last.figures.loudnessLufs && last.limited.chainLufs)
            aim = *aim + (*promise.targetLufs - *last.figures.loudnessLufs);
    }
    if (keptError < HUGE_VAL) {
        kept.tries = last.tries;
        return kept;
    }
    throw CliError(failure(promise, last, first, stream), kExitDeliveryMissed);
}

}  // namespace aurelune::cli
