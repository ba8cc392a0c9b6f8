/*
 * Sends an accessory's writes through the parent device's Arbalest bridge feature and turns the
 * bridge's messages for the accessory's slot into reads. write_async checks, in order, the payload
 * size against the MTU, the bus, the connect state and the parent. It then looks up the bridge
 * feature without blocking, casts it, and calls send_through on the sub-device's weak executor.
 * send_through subscribes to the bridge's message events before sending. onMessageEvent keeps only
 * messages for this slot and raises each one as a Primary read with no OS error.
 */
#include "transports/Arbalest0003SubdevicePlain.hpp"

#include "core/LastError.hpp"
#include "core/executor_error.hpp"
#include "core/immediate_executor.hpp"
#include "core/make_ready_future.hpp"
#include "device/interfaces/IDevice.hpp"
#include "features/framework/IFeature.hpp"
#include "transports/AccessoryBus.hpp"

#include <algorithm>
#include <utility>

namespace portix {

// The MTU is passed to the base class as the report size and also kept in mtu_ for the size check
// on writes.
Arbalest0003SubdevicePlain::Arbalest0003SubdevicePlain(const std::shared_ptr<AccessoryBus>& bus,
                                                       const std::shared_ptr<IDevice>& parent,
                                                       int slot, bool connected, int product_id,
                                                       std::string name, int mtu)
    : AccessoryDevice(bus, parent, slot, connected, product_id, std::move(name), mtu), mtu_(mtu),
      inline_executor_(immediate_executor(), this) {}

Arbalest0003SubdevicePlain::~Arbalest0003SubdevicePlain() = default;

future<void> Arbalest0003SubdevicePlain::write_async(std::vector<Byte> payload, bool /*blocking*/,
                                                     DeviceInterface /*channel*/) {
    // std::max keeps a negative MTU from turning into a huge unsigned limit. With an MTU of 20, a
    // 21-byte payload is refused; with an MTU of 0, only an empty payload passes.
    if (payload.size() > static_cast<std::size_t>(std::max(mtu_, 0))) {
        return make_exceptional_future<void>(PortixExceptionArbppInvalidSize());
    }
    const auto bus = locked_bus();
    if (!bus) {
        set_last_error_code(ErrorCode::DeviceRemoved);
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    if (!is_connected()) {
        set_last_error_code(ErrorCode::NotConnected);
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    // Unlike the two checks above, this fails with a thrown exception type and does not set the
    // last error.
    const auto parent = bus->receiver_device();
    if (!parent) {
        return make_exceptional_future<void>(PortixExceptionDeviceRemoved());
    }
    // A failed lookup or a failed cast fails the chain, and send_through is never reached.
    auto lookup = parent->feature_by_type_async(typeid(IFeature0003ArbPPBridge), kBridgeLookupKind);
    lookup.via(immediate_executor());
    auto bridge = lookup.then(
        [](future<std::shared_ptr<IFeature>> found) {
            auto cast = std::dynamic_pointer_cast<IFeature0003ArbPPBridge>(found.get());
            if (!cast) {
                throw PortixExceptionFailure("cannot cast feature to proper type");
            }
            return cast;
        },
        "cast feature-by-id to specific feature class");
    // The next step captures this as a raw pointer. Running it on the sub-device's weak executor
    // is what keeps it from running after the sub-device is gone.
    bridge.via(inline_executor_.get_executor());
    auto sent = bridge.then(
        [this, payload = std::move(payload)](
            future<std::shared_ptr<IFeature0003ArbPPBridge>> found) mutable {
            return send_through(found.get(), std::move(payload));
        },
        "send to bridge");
    // A sub-device that went away before its message left was unplugged:
    // its writer hears that, not that a job of ours was refused.
    sent.via(immediate_executor());
    // Only executor_error is translated; any other failure from the bridge reaches the caller as
    // it is.
    return sent.then(
        [](future<void> outcome) {
            try {
                outcome.get();
            } catch (const executor_error&) {
                throw PortixExceptionDeviceRemoved();
            }
        },
        "sub-device gone");
}

future<void>
Arbalest0003SubdevicePlain::send_through(std::shared_ptr<IFeature0003ArbPPBridge> bridge,
                                         std::vector<Byte> payload) {
    // Listen first, so that the answer to this message cannot be missed.
    Subscriber<IIFeature0003ArbPPBridge::MessageEvent>::subscribe(
        bridge, inline_executor_.get_safe_executor());
    IIFeature0003ArbPPBridge::Message message;
    // The slot is cast to a byte, so only slots 0 to 255 reach the bridge unchanged.
    message.slot = static_cast<std::uint8_t>(slot());
    message.payload = std::move(payload);
    return bridge->SendFragment(std::move(message));
}

void Arbalest0003SubdevicePlain::onMessageEvent(IIFeature0003ArbPPBridge::Message message) {
    if (message.slot != slot()) {
        return;
    }
    // The length is read before the payload is moved into the lambda.
    const auto length = static_cast<unsigned>(message.payload.size());
    Producer<IIHardwareDevice::Read>::notify(
        [payload = std::move(message.payload), length](IIHardwareDevice::Read* s) {
            // Every bridge message is reported with os_error 0 on the Primary channel, whatever
            // channel the write used.
            s->onRead(payload, 0, length, DeviceInterface::Primary);
        },
        "Arbalest0003SubdevicePlain::onMessageEvent::read");
}

} // namespace portix
