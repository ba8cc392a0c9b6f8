/*
 * Declares the high-resolution wheel feature. Capability and mode are read through out-pointers.
 * Both get and set come in a short four-field form and a full six-field form, and the short forms
 * delegate to the full ones. Alongside these sit the ratchet-state and analytics getters, an
 * asynchronous reset, and two overrides that turn device reports and unmatched replies into
 * published events.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature2121HiResWheel.hpp"

namespace portix {

class Feature2121HiResWheel : public Feature,
                              public FeatureCreator<Feature2121HiResWheel>,
                              public IFeature2121HiResWheel {
public:
    Feature2121HiResWheel(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool get_wheel_capability(unsigned int* value0, bool* flag0, bool* flag1, bool* flag2,
                              bool* flag3, bool* flag4, unsigned int* value1,
                              unsigned int* value2) override;
    bool get_wheel_mode(bool* flag0, bool* flag1, unsigned int* value0,
                        unsigned int* value1) override;
    // In the full form, flag2 and flag3 are bits 2 and 3 of the mode byte, though flag3 comes last
    // in the parameter list.
    bool get_wheel_mode(bool* flag0, bool* flag1, bool* flag2, unsigned int* value0,
                        unsigned int* value1, bool* flag3) override;
    bool set_wheel_mode(bool flag0, bool flag1, std::uint8_t value0, std::uint8_t value1,
                        bool* out_flag0, bool* out_flag1, unsigned int* out_value0,
                        unsigned int* out_value1) override;
    bool set_wheel_mode(bool flag0, bool flag1, bool flag2, std::uint8_t value0,
                        std::uint8_t value1, bool flag3, bool* out_flag0, bool* out_flag1,
                        bool* out_flag2, unsigned int* out_value0, unsigned int* out_value1,
                        bool* out_flag3) override;
    bool get_ratchet_switch_state(bool* state) override;
    bool get_analytics_data(std::vector<Byte>* data) override;
    future<void> reset_wheel_mode_async() override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;
};

} // namespace portix
