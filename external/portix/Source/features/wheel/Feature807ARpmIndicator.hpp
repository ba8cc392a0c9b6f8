#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature807ARpmIndicator.hpp"

namespace portix {

class Feature807ARpmIndicator : public Feature,
                                public FeatureCreator<Feature807ARpmIndicator>,
                                public IFeature807ARpmIndicator {
public:
    Feature807ARpmIndicator(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                            int protocol_kind);

    bool GetInfo(std::uint8_t* format, int* ledCount, int* modeCount) override;
    bool GetModes(std::vector<std::uint8_t>* modes) override;
    bool GetMode(std::uint8_t* current) override;
    bool SetMode(std::uint8_t wanted, std::uint8_t* answer) override;
    bool GetLedValues(std::uint8_t selector, std::uint8_t count, std::vector<int>* values) override;
    bool SetLedValues(std::uint8_t selector, std::uint8_t count,
                      const std::vector<int>& values) override;
    bool SetRpmValues(std::uint16_t first, std::uint16_t second, std::uint16_t third) override;
    bool GetRpmValues(int* first, int* second, int* third) override;

    // Event 0: the wheel's mode changed to payload byte 0.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

private:
    // The LED format, learnt from GetInfo on first need.
    std::uint8_t led_format();

    // Learnt from GetInfo; 0 until then (a mode count of 0 is asked again).
    std::atomic<std::uint8_t> led_format_{0};
    std::atomic<int> mode_count_{0};
};

} // namespace portix
