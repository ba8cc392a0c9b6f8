/*
 * Declares the configurable device-properties feature: blocking requests for a limit, chunked
 * data, a clamped value, a command and fixed-size property blocks.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1806ConfigurableDeviceProperties.hpp"

namespace portix {

class Feature1806ConfigurableDeviceProperties
    : public Feature,
      public FeatureCreator<Feature1806ConfigurableDeviceProperties>,
      public IFeature1806ConfigurableDeviceProperties {
public:
    Feature1806ConfigurableDeviceProperties(int feature_id, int feature_index,
                                            std::weak_ptr<IDevice> device, int protocol_kind);

    bool GetLimit(int* limit) override;
    // The chunk argument is the starting chunk number. It sets the offsets used for every chunk
    // after the first, at 15 times the chunk number.
    bool WriteData(int offset, std::vector<Byte> data, unsigned chunk) override;
    bool SetWithinLimit(unsigned value) override;
    bool DevicePropertyCommand3(int value) override;
    bool SetDeviceProperty(int id, bool flag, int sub_id, std::vector<Byte> data) override;
    // The id, flag and sub id pointers are both the query and the result. Data must be a buffer
    // that ends up holding at least 14 bytes of property data.
    bool GetDeviceProperty(int* id, bool* flag, int* sub_id, std::vector<Byte>& data) override;
};

} // namespace portix
