#include "cli/settings_files/parameter_text.h"

#include "settings/number_text.h"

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

}  // namespace aurelune::cli
