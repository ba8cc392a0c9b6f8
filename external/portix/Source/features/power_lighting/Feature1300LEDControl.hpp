/*
 * Declares the LED control feature: blocking getters and setters that report through out-pointers
 * and a bool, one asynchronous state setter, and the private helper shared by the asynchronous and
 * fire-and-forget state writes.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1300LEDControl.hpp"

namespace portix {

class Feature1300LEDControl : public Feature,
                              public FeatureCreator<Feature1300LEDControl>,
                              public IFeature1300LEDControl {
public:
    Feature1300LEDControl(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool GetLedCount(int* count) override;
    bool GetLedInfo(int index, LedInfo* info) override;
    bool GetControlFlag(bool* flag) override;
    bool SetControlFlag(bool flag) override;
    bool GetLedState(int index, int* state) override;
    bool GetLedStateDetails(int index, int* state, int* detail, bool* hasValue,
                            int* value) override;
    // When fireAndForget is true, the call returns true once the request is queued and never waits
    // for the device.
    bool SetLedState(int index, int value1, int value2, int value3, int value4,
                     bool fireAndForget) override;
    bool GetLedSetting(int index, int* setting) override;
    bool SetLedSetting(int index, int setting) override;
    future<void> SetLedStateAsync(int index, int value1, int value2, int value3,
                                  int value4) override;

    // Whether a waiting request's parameters should take the new request's:
    // both name the same LED in their first byte.
    static bool SameLed(const std::vector<Byte>& waiting, const std::vector<Byte>& incoming);

private:
    // Sends the nine-byte state block asynchronously with SameLed as the matching test. The future
    // holds the raw reply.
    future<std::vector<Byte>> SendState(int index, int value1, int value2, int value3, int value4);
};

} // namespace portix
