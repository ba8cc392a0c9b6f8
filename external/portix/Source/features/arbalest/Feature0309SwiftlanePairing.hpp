/*
 * Declares the pairing feature, which the framework builds through FeatureCreator. It can start
 * and stop pairing and read the connection status and the last connected device's serial, each as
 * a future from one request. Its hook turns events 0 and 1 into published halt and
 * connection-status notifications.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "features/arbalest/interfaces/IFeature0309SwiftlanePairing.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0309SwiftlanePairing : public Feature,
                                    public FeatureCreator<Feature0309SwiftlanePairing>,
                                    public IFeature0309SwiftlanePairing {
public:
    Feature0309SwiftlanePairing(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                int protocol_kind);

    future<void> startPairing() override;
    future<void> stopPairing() override;
    future<ConnectionStatus> getConnectionStatus() override;
    future<std::string> getLastConnectedDeviceSerialNum() override;

    // Events 0 (halt) and 1 (status) carry one byte; without it the hook
    // throws PortixExceptionCommandResponseTooShort and nobody is told.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
