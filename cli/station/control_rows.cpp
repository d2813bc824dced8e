#include "cli/station/control_rows.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "settings/delivery_settings.h"

namespace aurelune::cli::station {
namespace {

std::string deliveryName(const char* key) {
    std::string name = "delivery";
    bool upper = true;
    for (const char* c = key; *c != '\0'; ++c) {
        if (*c == ' ') {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        upper = false;
    }
    return name;
}

std::vector<ControlRow> makeRows() {
    std::vector<ControlRow> rows;
    for (int row = 0; row < kParameterCount; ++row) {
        const Parameter& p = kParameters[row];
        ControlRow r;
        r.row = row;
        r.name = p.member;
        r.section = p.section;
        r.key = p.key;
        r.minimum = p.minimum;
        r.maximum = p.maximum;
        r.flag = p.kind == ParameterKind::Flag;
        r.whole = p.kind == ParameterKind::WholeNumber || p.kind == ParameterKind::DecaySpeed;
        r.unit = p.unit;
        r.meaning = p.meaning;
        rows.push_back(r);
    }
    for (int i = 0; i < kDeliveryParameterCount; ++i) {
        const DeliveryParameter& p = kDeliveryParameters[i];
        ControlRow r;
        r.row = kDeliveryRowBase + i;
        r.name = deliveryName(p.key);
        r.section = kDeliverySection;
        r.key = p.key;
        r.minimum = p.minimum;
        r.maximum = p.maximum;
        r.flag = p.number == nullptr;
        r.unit = p.unit;
        r.meaning = p.meaning;
        rows.push_back(r);
    }
    return rows;
}

const std::vector<ControlRow>& rows() {
    static const std::vector<ControlRow> all = makeRows();
    return all;
}

std::string text(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

const ControlRow& controlRow(int row) { return rows().at(static_cast<std::size_t>(row)); }

std::optional<int> controlRowNamed(const std::string& name) {
    for (const ControlRow& r : rows())
        if (r.name == name) return r.row;
    return std::nullopt;
}

std::string valueRefusal(int row, double value) {
    const ControlRow& r = controlRow(row);
    if (!std::isfinite(value)) return r.name + " needs a finite number";
    if (r.flag && value != 0.0 && value != 1.0) return r.name + " is 0 (off) or 1 (on), not " + text(value);
    if (r.whole && value != std::floor(value)) return r.name + " needs a whole number, not " + text(value);
    if (value < r.minimum || value > r.maximum)
        return r.name + " goes from " + text(r.minimum) + " to " + text(r.maximum) + ", not " + text(value);
    return "";
}

}  // namespace aurelune::cli::station
