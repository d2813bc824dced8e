#include "cli/station/control_queue.h"

#include <cmath>
#include <cstring>

#include "engine/chain.h"
#include "settings/delivery_settings.h"

namespace aurelune::cli::station {
namespace {

bool isRow(const char* member, int row) {
    return row < kParameterCount && std::strcmp(kParameters[row].member, member) == 0;
}

// The delivery gain is in dB: its ramp steps evenly in dB.
bool inDecibels(int row) { return row >= kDeliveryRowBase; }

}  // namespace

bool rampedRow(int row) {
    if (row >= kDeliveryRowBase)
        return kDeliveryParameters[row - kDeliveryRowBase].number == &DeliverySettings::gain;
    return isRow("preAmplifier", row) || isRow("postAmplifier", row);
}

double rowValue(const Chain& chain, int row) {
    if (row >= kDeliveryRowBase)
        return deliveryValue(chain.settings().delivery, kDeliveryParameters[row - kDeliveryRowBase]);
    return parameterValue(chain.settings(), kParameters[row]);
}

void setRowValue(Chain& chain, int row, double value) {
    if (row >= kDeliveryRowBase)
        setDeliveryValue(chain.settings().delivery, kDeliveryParameters[row - kDeliveryRowBase], value);
    else
        setParameterValue(chain.settings(), kParameters[row], value);
}

bool ControlQueue::push(const std::vector<ParameterChange>& changes) {
    std::lock_guard<std::mutex> hold(pushMutex_);
    const std::size_t write = writeIndex_.load(std::memory_order_relaxed);
    const std::size_t read = readIndex_.load(std::memory_order_acquire);
    if (kCapacity - (write - read) < changes.size()) return false;
    for (std::size_t i = 0; i < changes.size(); ++i) items_[(write + i) % kCapacity] = changes[i];
    writeIndex_.store(write + changes.size(), std::memory_order_release);
    return true;
}

int ControlQueue::apply(Chain& chain) {
    const std::size_t read = readIndex_.load(std::memory_order_relaxed);
    const std::size_t write = writeIndex_.load(std::memory_order_acquire);
    for (std::size_t i = read; i != write; ++i) {
        const ParameterChange change = items_[i % kCapacity];
        if (change.row < 0 || change.row >= kControlRows) continue;
        if (!rampedRow(change.row)) {
            setRowValue(chain, change.row, change.value);
            continue;
        }
        Ramp& ramp = ramps_[change.row];
        if (!ramp.active) ++rampsActive_;
        ramp.active = true;
        ramp.from = rowValue(chain, change.row);
        ramp.to = change.value;
        ramp.step = 0;
    }
    readIndex_.store(write, std::memory_order_release);
    return static_cast<int>(write - read);
}

void ControlQueue::stepRamps(Chain& chain) {
    for (int row = 0; row < kControlRows; ++row) {
        Ramp& ramp = ramps_[row];
        if (!ramp.active) continue;
        ++ramp.step;
        double value = ramp.to;
        if (ramp.step < kRampChunks) {
            const double t = static_cast<double>(ramp.step) / kRampChunks;
            if (inDecibels(row) || !(ramp.from > 0.0) || !(ramp.to > 0.0)) {
                // dB, or a factor to or from zero: even steps of the value.
                value = ramp.from + (ramp.to - ramp.from) * t;
            } else {
                // A factor: even steps in dB.
                value = ramp.from * std::pow(ramp.to / ramp.from, t);
            }
        } else {
            ramp.active = false;
            --rampsActive_;
        }
        setRowValue(chain, row, value);
    }
}

}  // namespace aurelune::cli::station
