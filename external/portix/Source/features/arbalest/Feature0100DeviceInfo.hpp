/*
 * Declares the device-information feature, which the framework builds through FeatureCreator. Each
 * method returns a future filled by one request to the device. getFirmwareVersion with a nonzero
 * entity, getUpTime and factoryReset fail at once when the device's feature version is too old for
 * them.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "features/arbalest/interfaces/IFeature0100DeviceInfo.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0100DeviceInfo : public Feature,
                              public FeatureCreator<Feature0100DeviceInfo>,
                              public IFeature0100DeviceInfo {
public:
    Feature0100DeviceInfo(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    future<GetHardwareInfoResponse> getHardwareInfo() override;
    future<GetFirmwareVersionResponse> getFirmwareVersion(std::uint8_t entity) override;
    future<GetSerialNumberResponse> getSerialNumber() override;
    future<GetUpTimeResponse> getUpTime() override;
    future<void> factoryReset(std::string value) override;
};

} // namespace portix
