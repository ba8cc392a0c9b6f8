#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/framework/FeatureKit.hpp"
#include "features/input/interfaces/IFeature2201AdjustableDPI.hpp"

namespace portix {

class Feature2201AdjustableDPI : public Feature,
                                 public FeatureCreator<Feature2201AdjustableDPI>,
                                 public IFeature2201AdjustableDPI {
public:
    Feature2201AdjustableDPI(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                             int protocol_kind);

    // Asks the root feature on first use (blocking) and keeps the answer; 255
    // while that has not succeeded, so a later call asks again.
    int version() override;

    bool GetSensorCount(unsigned int& count) override;
    bool GetSensorDpiList(std::vector<std::uint16_t>& list, unsigned int& step,
                          std::uint8_t sensor) override;
    bool GetSensorDpi(std::uint16_t& dpi, std::uint8_t sensor) override;
    bool GetDefaultSensorDpi(std::uint16_t& dpi, std::uint8_t sensor) override;
    bool SetSensorDpi(std::uint16_t dpi, std::uint8_t sensor, std::uint8_t fourth) override;
    bool SetSensorDpiInRange(std::uint16_t dpi, std::uint8_t sensor, std::uint8_t fourth) override;

private:
    // Two first lookups may race; both store the same answer.
    std::atomic<int> cached_version_{kit::kUnknownVersion};
};

} // namespace portix
