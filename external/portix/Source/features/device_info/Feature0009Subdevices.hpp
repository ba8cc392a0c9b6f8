/*
 * Declares the sub-device feature object. Besides the requests of IFeature0009Subdevices, it
 * subscribes to the accessory bus's Reenumerate notice, handled in onReenumerate, and receives
 * sub-device reports in onFeatureReport. The atomic flag is read on the report path and written by
 * EnableSubdevices and DisableSubdevices.
 */
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "core/Subscriber.hpp"
#include "core/weak_executor_from_this.hpp"
#include "device/interfaces/IAccessoryBus.hpp"
#include "features/device_info/interfaces/IFeature0009Subdevices.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0009Subdevices : public Feature,
                              public FeatureCreator<Feature0009Subdevices>,
                              public Subscriber<IIAccessoryBus::Reenumerate>,
                              public IFeature0009Subdevices {
public:
    Feature0009Subdevices(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    // Completes or fails with the enumeration request that starts once the bus is set up.
    future<void> EnableSubdevices() override;
    void DisableSubdevices() override;
    bool GetSubdevicesInfo(std::uint8_t* info, SubdevicesInfoFlags* flags) override;
    bool GetSubdeviceInfo(std::uint8_t subdevice, SubdeviceFlags* flags,
                          std::uint8_t* info) override;
    // Blocking form of the same enumeration request; it reports only success or failure.
    bool EnumerateSubdevicesSync() override;
    future<void> EnumerateSubdevices() override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
    // Restarts enumeration whenever the bus asks for it.
    void onReenumerate() override;

    // Bits 4 to 7 of a flags byte.
    static SubdeviceFlags DecodeFlags(std::uint8_t flags);

private:
    // Set while reports keep the accessory bus up to date.
    std::atomic<bool> subdevices_enabled_{false};
    // Runs the bus's re-enumeration requests at once, only while we exist.
    weak_executor_from_this<Feature> weak_executor_;
};

} // namespace portix
