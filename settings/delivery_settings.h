#pragma once
// The delivery stage's parameters: an output gain and a true-peak limiter at
// the very end of the chain (after the post-amp, before dither). They are not
// among the 43 parameters of the window: the settings file holds them in a
// section of their own ("Delivery"), a load reads them, a save never writes
// them, and without them the stage is off and the chain's output is what it
// is without the stage, to the bit.
//
// Units: the gain in dB, the ceiling in dBTP (dB of the reconstructed signal
// against full scale, 32768 sample units), the release in milliseconds.

#include "settings/shared_value.h"

namespace aurelune {

struct DeliverySettings {
    SharedFlag limiterEnabled = 0;
    SharedDouble ceiling = -1.0;   // dBTP
    SharedDouble gain = 0.0;       // dB
    SharedDouble release = 100.0;  // ms
};

// One key of the "Delivery" section.
struct DeliveryParameter {
    const char* key;
    SharedDouble DeliverySettings::*number;  // null for the flag
    double minimum;                          // what a load accepts
    double maximum;
    double defaultValue;
    const char* unit;
    const char* meaning;
};

constexpr const char* kDeliverySection = "Delivery";
constexpr int kDeliveryParameterCount = 4;
extern const DeliveryParameter kDeliveryParameters[kDeliveryParameterCount];

// The value of one delivery parameter (the flag as 0 ... 255) and the write of one.
double deliveryValue(const DeliverySettings& settings, const DeliveryParameter& parameter);
void setDeliveryValue(DeliverySettings& settings, const DeliveryParameter& parameter, double value);

void copyDeliverySettings(const DeliverySettings& from, DeliverySettings& to);

}  // namespace aurelune
