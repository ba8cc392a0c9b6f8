#pragma once

#include "core/Subscriber.hpp"
#include "core/weak_executor_from_this.hpp"
#include "features/arbalest/interfaces/IFeature0003ArbPPBridge.hpp"
#include "transports/AccessoryDevice.hpp"

#include <memory>
#include <string>
#include <vector>

namespace portix {

// An accessory in one slot of an Arbalest accessory bridge. Its writes go to
// the parent's bridge as messages to its slot (never longer than the
// bridge's MTU), and the bridge's messages from its slot become its reports.
// It speaks the Arbalest protocol, so the device manager stacks the Arbalest
// layers in front of it. Made by the accessory bus.
class Arbalest0003SubdevicePlain : public AccessoryDevice,
                                   public Subscriber<IIFeature0003ArbPPBridge::MessageEvent> {
public:
    // The interface kind under which the parent's bridge is looked up.
    static constexpr int kBridgeLookupKind = 1;

    Arbalest0003SubdevicePlain(const std::shared_ptr<AccessoryBus>& bus,
                               const std::shared_ptr<IDevice>& parent, int slot, bool connected,
                               int product_id, std::string name, int mtu);
    ~Arbalest0003SubdevicePlain() override;

    // The payload goes to the bridge as one message; the flag and the
    // channel play no part.
    future<void> write_async(std::vector<Byte> payload, bool blocking,
                             DeviceInterface channel) override;
    int protocol_family() override { return 2; }

    // A message of the bridge; those of other slots are ignored.
    void onMessageEvent(IIFeature0003ArbPPBridge::Message message) override;

private:
    future<void> send_through(std::shared_ptr<IFeature0003ArbPPBridge> bridge,
                              std::vector<Byte> payload);

    const int mtu_;
    // Runs the sending step, and delivers bridge messages, only while the
    // sub-device lives.
    weak_executor_from_this<AccessoryDevice> inline_executor_;
};

} // namespace portix
