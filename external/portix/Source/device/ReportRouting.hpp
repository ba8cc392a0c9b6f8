#pragma once

// Where an input report goes: a notification for a feature, the reply to the
// pending request, a reply nobody waits for, or something else. The decision
// stands apart from the device that acts on it, so that whatever stands in for
// a device routes by these very rules.

#include "core/Bytes.hpp"
#include "device/interfaces/IDevice.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace portix {

class IFeature;

// Input reports are routed padded with zeros to at least this length.
inline constexpr std::size_t kRoutedReportLength = 20;

void pad_for_routing(std::vector<Byte>& report);

// What the routing asks of the device it routes for.
class IReportRoutingHost {
public:
    // The feature at `index` among those of protocol kind `kind`; empty if none.
    virtual std::shared_ptr<IFeature> feature_at(std::uint32_t index, int kind) = 0;
    // Offers the report to the pending request: true when it was that request's
    // reply. Asked only of reports that no feature takes as a notification.
    virtual bool answers_pending_request(const std::vector<Byte>& report) = 0;

protected:
    ~IReportRoutingHost() = default;
};

struct ReportRoute {
    IIDevice::ReportType type = IIDevice::Other;
    // Who gets the report: a Notification goes to this feature's report hooks,
    // an Unmatched reply to its unexpected-response hooks. Empty: no feature.
    std::shared_ptr<IFeature> feature;
    // An Unmatched reply on a device with features whose software id the device
    // examines (another program may be using ours). Every Unmatched reply but a
    // reply to a root ping with marker 0.
    bool foreign_reply = false;
};

// Routes a padded `report` that came on a channel carrying protocol kind `kind`
// (0 for a channel the device did not record), for a device that speaks a
// protocol with features (VXP 2.0, Arbalest, VLP) when `feature_protocol`.
ReportRoute route_report(const std::vector<Byte>& report, int kind, bool feature_protocol,
                         IReportRoutingHost& host);

} // namespace portix
