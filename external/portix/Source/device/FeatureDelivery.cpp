#include "device/FeatureDelivery.hpp"

#include "features/framework/Feature.hpp"

namespace portix {

namespace {

// The payload a feature gets: from byte 4, or for VLP only a first-fragment
// report, from byte 5. Empty when the report is not for delivery.
bool feature_payload(const std::shared_ptr<IFeature>& feature, const std::vector<Byte>& report,
                     std::vector<Byte>& payload) {
    if (feature->protocol_kind() == Feature::kProtocolVlp) {
        if ((report[4] & 0xC0) != 0xC0) {
            return false;
        }
        payload.assign(report.begin() + 5, report.end());
        return true;
    }
    payload.assign(report.begin() + 4, report.end());
    return true;
}

// Hands a report's payload to one of a feature's hooks. Reports arrive on the
// transport's reading thread, a plain thread: whatever a feature's decoder
// throws at a report it cannot read would end the host process there. Such a
// report is dropped; the ones after it are routed as usual.
template <class Hook>
void deliver(const std::shared_ptr<IFeature>& feature, const std::vector<Byte>& report, Hook hook) {
    std::vector<Byte> payload;
    if (!feature_payload(feature, report, payload)) {
        return;
    }
    if (auto f = std::dynamic_pointer_cast<Feature>(feature)) {
        try {
            hook(*f, unsigned(report[3] >> 4), payload);
        } catch (...) {
        }
    }
}

} // namespace

void deliver_feature_report(const std::shared_ptr<IFeature>& feature,
                            const std::vector<Byte>& report) {
    deliver(feature, report, [](Feature& f, unsigned event, const std::vector<Byte>& payload) {
        f.dispatch_report(event, payload);
    });
}

void deliver_unexpected_response(const std::shared_ptr<IFeature>& feature,
                                 const std::vector<Byte>& report) {
    const unsigned software_id = report[3] & 0x0F;
    deliver(feature, report,
            [software_id](Feature& f, unsigned function, const std::vector<Byte>& payload) {
                f.dispatch_unexpected_response(function, software_id, payload);
            });
}

} // namespace portix
