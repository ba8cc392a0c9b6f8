/*
 * Declares the ratchet-wheel feature: a one-byte mode read and written as uint16_t, and an
 * asynchronous reset to mode 0. Two overrides turn movement reports and unmatched set replies into
 * published events.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature2130RatchetWheel.hpp"

namespace portix {

class Feature2130RatchetWheel : public Feature,
                                public FeatureCreator<Feature2130RatchetWheel>,
                                public IFeature2130RatchetWheel {
public:
    Feature2130RatchetWheel(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                            int protocol_kind);

    bool get_wheel_mode(std::uint16_t* mode) override;
    bool set_wheel_mode(std::uint16_t mode) override;
    future<void> reset_wheel_mode_async() override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;
};

} // namespace portix
