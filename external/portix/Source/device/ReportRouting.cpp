#include "device/ReportRouting.hpp"

#include <utility>

namespace portix {

namespace {

// Reports a receiver sends about the devices behind it.
bool is_receiver_report(Byte code) {
    return code == 0x40 || code == 0x41 || code == 0x49 || code == 0x4B;
}

} // namespace

void pad_for_routing(std::vector<Byte>& report) {
    if (report.size() < kRoutedReportLength) {
        report.resize(kRoutedReportLength, 0);
    }
}

ReportRoute route_report(const std::vector<Byte>& report, int kind, bool feature_protocol,
                         IReportRoutingHost& host) {
    ReportRoute route;
    if (is_receiver_report(report[2])) {
        route.type = IIDevice::Notification;
        return route;
    }
    const bool self = report[1] == 0x00 || report[1] == 0xFF;
    const int software_id = report[3] & 0x0F;
    // Software id 0 is the device speaking on its own, but only a feature can
    // take a notification: otherwise it is a reply like any other.
    if (feature_protocol && self && software_id == 0) {
        if (auto feature = host.feature_at(report[2], kind)) {
            route.type = IIDevice::Notification;
            route.feature = std::move(feature);
            return route;
        }
    }
    if (host.answers_pending_request(report)) {
        route.type = IIDevice::Response;
        return route;
    }
    if (!self) {
        route.type = IIDevice::Other;
        return route;
    }
    route.type = IIDevice::Unmatched;
    const bool root_ping_reply = report[2] == 0x00 && (report[3] >> 4) == 1 && report[6] == 0x00;
    if (feature_protocol && !root_ping_reply) {
        route.foreign_reply = true;
        route.feature = host.feature_at(report[2], kind);
    }
    return route;
}

} // namespace portix
