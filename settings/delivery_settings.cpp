#include "settings/delivery_settings.h"

namespace aurelune {

const DeliveryParameter kDeliveryParameters[kDeliveryParameterCount] = {
    {"Limiter enabled", nullptr, 0, 1, 0, "on/off",
     "turns on the true-peak limiter at the end of the chain (its look-ahead adds to the delay)"},
    {"Ceiling", &DeliverySettings::ceiling, -30, 0, -1, "dBTP",
     "the limiter keeps the reconstructed signal under this true peak"},
    {"Gain", &DeliverySettings::gain, -60, 60, 0, "dB",
     "output gain after the post-amp, before the limiter"},
    {"Release", &DeliverySettings::release, 1, 2000, 100, "ms",
     "how fast the limiter's gain recovers (time constant)"},
};

double deliveryValue(const DeliverySettings& s, const DeliveryParameter& p) {
    if (p.number == nullptr) return s.limiterEnabled.get();
    return s.*p.number;
}

void setDeliveryValue(DeliverySettings& s, const DeliveryParameter& p, double value) {
    if (p.number == nullptr) {
        s.limiterEnabled = static_cast<std::uint8_t>(static_cast<long long>(value) & 0xff);
    } else {
        s.*p.number = value;
    }
}

void copyDeliverySettings(const DeliverySettings& from, DeliverySettings& to) {
    to.limiterEnabled = from.limiterEnabled;
    to.ceiling = from.ceiling;
    to.gain = from.gain;
    to.release = from.release;
}

}  // namespace aurelune
