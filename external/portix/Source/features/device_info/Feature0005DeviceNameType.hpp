/*
 * Declares the name-and-type feature object, built through FeatureCreator and reached through
 * IFeature0005DeviceNameType. Each getter returns false when its request fails and fills its
 * output only after the request succeeds.
 */
#pragma once

#include <memory>

#include "features/device_info/interfaces/IFeature0005DeviceNameType.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0005DeviceNameType : public Feature,
                                  public FeatureCreator<Feature0005DeviceNameType>,
                                  public IFeature0005DeviceNameType {
public:
    Feature0005DeviceNameType(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                              int protocol_kind);

    bool GetDeviceNameLength(int* length) override;
    bool GetDeviceName(std::string* name) override;
    // Returns the raw bytes from the given offset, as the device sends them.
    bool GetDeviceNameChunk(std::uint8_t offset, std::vector<Byte>* chunk) override;
    bool GetDeviceType(int* type) override;
    bool GetDeviceTypeByte(std::uint8_t* type) override;
};

} // namespace portix
