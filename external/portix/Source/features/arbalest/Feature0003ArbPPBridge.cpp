#include "features/arbalest/Feature0003ArbPPBridge.hpp"

#include <stdexcept>
#include <string>
#include <utility>

#include "core/LastError.hpp"
#include "core/make_ready_future.hpp"
#include "device/interfaces/IDeviceManager.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetConnectionInfo = 0;
constexpr int kSendFragment = 1;

constexpr unsigned kConnectionStateChanged = 0;
constexpr unsigned kMessage = 1;

// The sub-device type the hub knows how to carry.
constexpr std::uint32_t kPlainSubdevice = 1;
// Device entry kind that matches by product id alone, and the accessory
// kind the bus makes for a bridge slot.
constexpr int kAnyConnection = 5;
constexpr int kBridgeSubdevice = 1;

constexpr std::size_t kMessageHeader = 2;

// A fragment the MTU does not allow. The status keeps a fixed text (statuses
// hold only lasting texts); what() names the sizes.
class FragmentTooLong : public PortixExceptionArbppInvalidSize {
public:
    FragmentTooLong(std::size_t size, unsigned mtu)
        : PortixExceptionArbppInvalidSize("Fragment size is greater than MTU"),
          text_(std::string("PortixException") + error_code_name(ErrorCode::ArbppInvalidSize) +
                ", Fragment size (" + std::to_string(size) + ") is greater than MTU (" +
                std::to_string(mtu) + ")") {}

    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

template <class T, class E>
future<T> refused(E exception) {
    return make_exceptional_future<T>(std::move(exception));
}

// Slot in bits 7..4 and the length's bits 11..8 in bits 3..0, then the
// length's low byte: the header of a fragment and of a message event.
std::vector<Byte> fragment_header(unsigned slot, std::size_t length) {
    return {static_cast<Byte>((slot << 4) | ((length >> 8) & 0x0F)),
            static_cast<Byte>(length & 0xFF)};
}

} // namespace

Feature0003ArbPPBridge::Feature0003ArbPPBridge(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind),
      weak_executor_(immediate_executor(), this) {}

IIFeature0003ArbPPBridge::ConnectionInfo
Feature0003ArbPPBridge::DecodeConnectionInfo(const std::vector<Byte>& payload) {
    return {payload::be16(payload, 0), std::bitset<16>(payload::be16(payload, 2)),
            payload::u8(payload, 4)};
}

std::optional<IIFeature0003ArbPPBridge::Message>
Feature0003ArbPPBridge::DecodeMessage(const std::vector<Byte>& payload) {
    const std::uint8_t head = payload::u8(payload, 0);
    const std::size_t length = (std::size_t(head & 0x0F) << 8) | payload::u8(payload, 1);
    const std::size_t carried =
        payload.size() > kMessageHeader ? payload.size() - kMessageHeader : 0;
    if (length > carried) {
        // A length the report does not hold: whatever we made of it would
        // be the bytes of another message or none at all.
        return std::nullopt;
    }
    return Message{static_cast<std::uint8_t>(head >> 4),
                   payload::slice(payload, kMessageHeader, length)};
}

future<IIFeature0003ArbPPBridge::ConnectionInfo> Feature0003ArbPPBridge::GetConnectionInfo() {
    return kit::request_async(*this, {.function = kGetConnectionInfo},
                              "decoding Feature0003ArbPPBridge::GetConnectionInfo",
                              &DecodeConnectionInfo);
}

future<void> Feature0003ArbPPBridge::SendFragment(Message fragment) {
    if (fragment.slot >= kSlotCount) {
        // Only four bits carry the slot: a larger number would reach
        // another accessory.
        return refused<void>(PortixExceptionArbppInvalidParam("slot is outside 0 to 15"));
    }
    if (mtu_.load() == 0) {
        const ConnectionInfo info = GetConnectionInfo().get();
        mtu_.exchange(info.mtu);
        subdevice_type_.exchange(info.subdeviceType);
    }
    const std::size_t size = fragment.payload.size();
    const unsigned mtu = mtu_.load();
    if (size > mtu) {
        return refused<void>(FragmentTooLong(size, mtu));
    }
    if (size > kMaxFragmentLength) {
        // The length field would state another length than the bytes sent.
        return refused<void>(
            PortixExceptionArbppInvalidSize("Fragment size is greater than its length field"));
    }
    std::vector<Byte> params = fragment_header(fragment.slot, size);
    params.insert(params.end(), fragment.payload.begin(), fragment.payload.end());
    return kit::request_async(*this, {.function = kSendFragment, .params = std::move(params)},
                              "decoding Feature0003ArbPPBridge::SendFragment");
}

future<void> Feature0003ArbPPBridge::EnableHub() {
    if (hub_enabled_.load()) {
        return make_ready_future();
    }
    const auto owner = device();
    const auto bus = owner ? owner->become_accessory_bus() : nullptr;
    if (!bus) {
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    auto reply = GetConnectionInfo();
    reply.via(weak_executor_.get_executor());
    return reply.then(
        [this, bus](future<ConnectionInfo> done) {
            const ConnectionInfo info = done.get();
            if (info.mtu == 0) {
                throw std::runtime_error(
                    "mtu is 0. No devices are connected so cannot enable hub.");
            }
            mtu_.exchange(info.mtu);
            subdevice_type_.exchange(info.subdeviceType);
            hub_enabled_.exchange(true);
            Subscriber<IIAccessoryBus::Reenumerate>::subscribe(bus,
                                                               weak_executor_.get_safe_executor());
            walk_slots(info);
        },
        "");
}

void Feature0003ArbPPBridge::walk_slots(const ConnectionInfo& info) {
    if (!hub_enabled_.load()) {
        return;
    }
    const auto owner = device();
    const auto bus = owner ? owner->accessory_bus() : nullptr;
    if (!bus) {
        return;
    }
    for (unsigned slot = 0; slot < kSlotCount; ++slot) {
        const bool present = info.connectedSlots.test(slot);
        if (!present && !bus->subdevice_connected(static_cast<int>(slot))) {
            continue;
        }
        if (info.subdeviceType != kPlainSubdevice) {
            return;
        }
        const auto manager = owner->manager().lock();
        if (!manager) {
            return;
        }
        announce_slot(manager, bus, static_cast<int>(slot), present, owner->product_id(), info);
    }
}

void Feature0003ArbPPBridge::announce_slot(const std::shared_ptr<IDeviceManager>& manager,
                                           const std::shared_ptr<IAccessoryBus>& bus, int slot,
                                           bool present, int product_id,
                                           const ConnectionInfo& info) {
    const std::uint32_t mtu = info.mtu;
    // First the device manager must know to wrap the accessory in the
    // Arbalest layers with the MTU as packet size, then the bus may make it.
    auto ready = make_ready_future();
    ready.via(weak_executor_.get_executor());
    auto entry_known = ready.then(
        [manager, product_id, mtu](future<void>) {
            for (const auto& entry : manager->config_items()) {
                if (entry.connection_type == kAnyConnection && entry.transport_option == 0 &&
                    entry.packet_size == mtu &&
                    std::uint32_t(entry.product_id) == std::uint32_t(product_id)) {
                    return make_ready_future();
                }
            }
            ArbalestDeviceEntry entry;
            entry.connection_type = kAnyConnection;
            entry.product_id = static_cast<std::uint16_t>(product_id);
            entry.packet_size = mtu;
            return manager->add_arbalest_device(std::move(entry));
        },
        "");
    entry_known.via(weak_executor_.get_executor());
    std::weak_ptr<IAccessoryBus> weak_bus = bus;
    entry_known
        .then(
            [weak_bus, slot, present, product_id, mtu](future<void> added) {
                added.get();
                if (const auto target = weak_bus.lock()) {
                    target->set_subdevice_present(slot, present, present, product_id,
                                                  "Accessory #" + std::to_string(slot),
                                                  static_cast<int>(mtu), kBridgeSubdevice);
                }
            },
            "")
        .ignore();
}

void Feature0003ArbPPBridge::onFeatureReport(unsigned event_index,
                                             const std::vector<Byte>& payload) {
    if (event_index == kConnectionStateChanged) {
        // A short payload reads its missing bytes as 0.
        const std::bitset<16> mask(payload::be16(payload, 0));
        if (hub_enabled_.load()) {
            walk_slots({mtu_.load(), mask, subdevice_type_.load()});
        } else if (mask.any()) {
            // A failure is dropped: the next event with a connected slot
            // tries again.
            EnableHub().ignore();
        }
        kit::publish(
            *this, &ConnectionStateChangedEvent::onConnectionStateChangedEvent,
            "IFeature0003ArbPPBridge::ConnectionStateChangedEvent::onConnectionStateChangedEvent",
            mask);
    } else if (event_index == kMessage) {
        if (auto message = DecodeMessage(payload)) {
            kit::publish(*this, &MessageEvent::onMessageEvent,
                         "IFeature0003ArbPPBridge::MessageEvent::onMessageEvent",
                         std::move(*message));
        }
    }
}

void Feature0003ArbPPBridge::onReenumerate() {
    // Fresh connection information for the walk, not stored: the hub keeps
    // the MTU and type it was enabled with.
    auto reply = GetConnectionInfo();
    reply.via(weak_executor_.get_executor());
    reply.then([this](future<ConnectionInfo> done) { walk_slots(done.get()); }, "").ignore();
}

} // namespace portix
