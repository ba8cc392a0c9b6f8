/*
 * Declares the feature that reports hosts connected over Bluetooth. The count, and the address and
 * name for each index, are each fetched by one request and returned as a future. The report hook
 * publishes byte 0 of event 0 as a host-connection event.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/arbalest/interfaces/IFeature0305BtHostInfo.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0305BtHostInfo : public Feature,
                              public FeatureCreator<Feature0305BtHostInfo>,
                              public IFeature0305BtHostInfo {
public:
    Feature0305BtHostInfo(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    future<ConnectedDeviceNum> getConnectedDeviceNum() override;
    future<ConnectedDeviceAddress> getConnectedDeviceAddress(std::uint8_t index) override;
    future<ConnectedDeviceName> getConnectedDeviceName(std::uint8_t index) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
