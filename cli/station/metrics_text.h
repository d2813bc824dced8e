#pragma once
// GET /metrics: the station's figures in Prometheus's text format (version
// 0.0.4), every name prefixed aurelune_ and carrying its unit:
//   aurelune_audio_seconds_total, aurelune_source_up{source}, aurelune_source_on_air{source},
//   aurelune_source_switches_total, aurelune_source_underruns_total,
//   aurelune_source_bad_tracks_total{source}, aurelune_xruns_total,
//   aurelune_level_peak_dbfs{stage="input|output",channel}, aurelune_band_gain_db{band,channel},
//   aurelune_wideband_gain_db, aurelune_limiter_gain_reduction_db,
//   aurelune_output_connected{output}, aurelune_output_reconnects_total{output},
//   aurelune_output_lag_seconds{output}, aurelune_output_lost_samples_total{output},
//   aurelune_output_queue_seconds{output}, aurelune_source_wait_seconds, aurelune_chain_latency_seconds,
//   aurelune_control_changes_total, aurelune_audio_block_cpu_seconds.

#include <string>

#include "cli/station/station_parts.h"

namespace aurelune::cli::station {

std::string metricsText(const StationParts& parts);

}  // namespace aurelune::cli::station
