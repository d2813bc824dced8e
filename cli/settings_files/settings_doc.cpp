// aurelune_settings_doc: prints the table of every settings key for
// docs/settings.md, from the parameter table itself, so the documentation
// cannot drift from what the plug-in reads. cmake/settings_doc.cmake puts it
// into the document (target settings_doc) or checks that it is there (a test).

#include <cstdio>
#include <string>

#include "cli/settings_files/parameter_text.h"
#include "settings/delivery_settings.h"
#include "settings/number_text.h"
#include "settings/parameter_table.h"

int main() {
    using namespace aurelune;
    std::printf(
        "| section | key | default | range the window gives | what a load reads | unit | effect |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Parameter& parameter : kParameters) {
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", parameter.section, parameter.key,
                    cli::fileValueText(parameter, parameter.defaultValue).c_str(),
                    cli::rangeText(parameter).c_str(), cli::readableText(parameter).c_str(),
                    cli::unitText(parameter).c_str(), parameter.meaning);
    }
    for (const DeliveryParameter& parameter : kDeliveryParameters) {
        std::printf("| %s | %s | %s | not in the window | %s | %s | %s |\n", kDeliverySection,
                    parameter.key, formatTenDecimals(parameter.defaultValue).c_str(),
                    cli::deliveryRangeText(parameter).c_str(), parameter.unit, parameter.meaning);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
