/*
 * Declares the thumbwheel feature. It takes the common Feature base, is created through
 * FeatureCreator, and implements the thumbwheel interface, whose getters fill out-parameters and
 * return false when the device request fails.
 */
#pragma once

#include <memory>
#include <vector>

#include "core/weak_executor_from_this.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature2150Thumbwheel.hpp"

namespace portix {

class Feature2150Thumbwheel : public Feature,
                              public FeatureCreator<Feature2150Thumbwheel>,
                              public IFeature2150Thumbwheel {
public:
    Feature2150Thumbwheel(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool GetThumbwheelInfo(std::uint16_t* value0, std::uint16_t* value1, bool* flag,
                           bool* capability0, bool* capability1, bool* capability2,
                           bool* capability3, std::uint16_t* value2) override;
    // Pointers left null are not filled; the read-back after a foreign set passes null for flag1
    // and flag2.
    bool GetThumbwheelReporting(std::uint8_t* mode, bool* flag0, bool* flag1, bool* flag2) override;
    bool SetThumbwheelReporting(std::uint8_t mode, bool flag0) override;

    // Only event 0 is decoded.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
    // Acts only on set-reporting replies, and never reads the payload.
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;

private:
    // The re-read of the reporting after another program changed it: on the
    // thread pool, where its request may block, and only while we exist.
    weak_executor_from_this<Feature2150Thumbwheel> background_;
};

} // namespace portix
