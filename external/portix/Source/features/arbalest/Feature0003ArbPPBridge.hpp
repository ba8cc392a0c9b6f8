#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/Subscriber.hpp"
#include "core/weak_executor_from_this.hpp"
#include "device/interfaces/IAccessoryBus.hpp"
#include "features/arbalest/interfaces/IFeature0003ArbPPBridge.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class IDeviceManager;

class Feature0003ArbPPBridge : public Feature,
                               public FeatureCreator<Feature0003ArbPPBridge>,
                               public IFeature0003ArbPPBridge,
                               public Subscriber<IIAccessoryBus::Reenumerate> {
public:
    // What a fragment's length field can state (12 bits).
    static constexpr std::size_t kMaxFragmentLength = 0x0FFF;
    static constexpr unsigned kSlotCount = 16;

    Feature0003ArbPPBridge(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    future<ConnectionInfo> GetConnectionInfo() override;
    future<void> SendFragment(Message fragment) override;
    future<void> EnableHub() override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
    void onReenumerate() override;

    // Zero-fills a short reply; bytes after the fifth are ignored.
    static ConnectionInfo DecodeConnectionInfo(const std::vector<Byte>& payload);
    // The message of an event payload; nothing when its length field claims
    // more bytes than the payload carries.
    static std::optional<Message> DecodeMessage(const std::vector<Byte>& payload);

private:
    // Announces every slot that is connected, or that the bus still holds as
    // connected, to the device manager and the accessory bus.
    void walk_slots(const ConnectionInfo& info);
    void announce_slot(const std::shared_ptr<IDeviceManager>& manager,
                       const std::shared_ptr<IAccessoryBus>& bus, int slot, bool present,
                       int product_id, const ConnectionInfo& info);

    // Written when the hub is enabled (and the first two by SendFragment's
    // own fetch); read without a lock.
    std::atomic<std::uint16_t> mtu_{0};
    std::atomic<std::uint32_t> subdevice_type_{0};
    std::atomic<bool> hub_enabled_{false};
    // Continuations that run at once, only while we exist.
    weak_executor_from_this<Feature> weak_executor_;
};

} // namespace portix
