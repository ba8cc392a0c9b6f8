#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/framework/FeatureKit.hpp"
#include "features/power_lighting/interfaces/IFeature1F20ADCMeasurement.hpp"

namespace portix {

class Feature1F20ADCMeasurement : public Feature,
                                  public FeatureCreator<Feature1F20ADCMeasurement>,
                                  public IFeature1F20ADCMeasurement {
public:
    Feature1F20ADCMeasurement(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                              int protocol_kind);

    // Asks the root feature on first use (blocking) and keeps the answer; 255
    // while that has not succeeded, so a later call asks again.
    int version() override;

    bool GetDeviceState(DeviceState& state, std::uint8_t selector) override;
    bool GetSetting(std::uint8_t& value) override;
    bool SetSetting(std::uint8_t value) override;
    bool GetOptions(std::uint32_t& mask, bool& option) override;
    bool SetOption(std::int32_t which, std::uint8_t value) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

private:
    // The options need version 4; an unknown version (255) lets them through.
    bool has_options() const { return cached_version_.load() >= 4; }

    // Two first lookups may race; both store the same answer.
    std::atomic<int> cached_version_{kit::kUnknownVersion};
};

} // namespace portix
