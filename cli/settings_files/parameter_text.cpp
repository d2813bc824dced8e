#include "cli/settings_files/parameter_text.h"

#include <cmath>

#include "settings/number_text.h"
#include "settings/settings_file.h"

namespace aurelune::cli {

std::string fileValueText(const Parameter& parameter, double value) {
    return formatTenDecimals(parameter.kind == ParameterKind::DecaySpeed ? 101.0 - value : value);
}

std::string unitText(const Parameter& parameter) {
    if (parameter.kind == ParameterKind::DecaySpeed)
        return std::string("% (101 - ") + parameter.unit + ")";
    return parameter.unit;
}

std::string rangeText(const Parameter& parameter) {
    // 101 - D maps D's 1 ... 100 onto itself.
    std::string text =
        formatTenDecimals(parameter.minimum) + " ... " + formatTenDecimals(parameter.maximum);
    if (parameter.kind == ParameterKind::Flag) return "0 or 1";
    if (parameter.scale == ParameterScale::CubeLaw) return text + ", cube-law slider";
    return text + " in steps of " + formatTenDecimals(parameter.step);
}

std::string readableText(const Parameter& parameter) {
    if (parameter.kind == ParameterKind::Flag) return "any whole number: 0 off, else on (low 8 bits)";
    if (parameter.kind == ParameterKind::DecaySpeed) return "any number, limited to 1 ... 100";
    const ReadableRange range = readableRange(parameter);
    if (std::isinf(range.minimum) && std::isinf(range.maximum))
        return parameter.kind == ParameterKind::WholeNumber ? "any number, truncated to a whole one"
                                                             : "any number";
    if (std::isinf(range.maximum))
        return formatTenDecimals(range.minimum) + " or more, else not read";
    return formatTenDecimals(range.minimum) + " ... " + formatTenDecimals(range.maximum) +
           ", else not read";
}

std::string deliveryRangeText(const DeliveryParameter& parameter) {
    if (parameter.number == nullptr) return "any whole number: 0 off, else on (low 8 bits)";
    return formatTenDecimals(parameter.minimum) + " ... " + formatTenDecimals(parameter.maximum) +
           ", else not read";
}

}  // namespace aurelune::cli
