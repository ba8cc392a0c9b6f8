/*
 * Lets a device act as an accessory bus and tracks its sub-devices. EnableSubdevices turns the
 * owning device into a bus, sets subdevices_enabled_, subscribes to the bus's re-enumerate
 * requests and starts an enumeration. Each sub-device then arrives as a report in onFeatureReport,
 * which updates the bus while the flag is set and always publishes SubDeviceChanged.
 * DisableSubdevices removes the bus and clears the flag.
 */
#include "features/device_info/Feature0009Subdevices.hpp"

#include <string>

#include "core/LastError.hpp"
#include "core/make_ready_future.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetSubdevicesInfo = 0;
constexpr int kGetSubdeviceInfo = 1;
constexpr int kEnumerateSubdevices = 2;

constexpr unsigned kSubdeviceChanged = 0;

// Returns bit n of the byte, counting from the least significant bit: bit(0x40, 6) is true.
bool bit(std::uint8_t byte, int n) {
    return ((byte >> n) & 1u) != 0;
}

} // namespace

Feature0009Subdevices::Feature0009Subdevices(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind),
      weak_executor_(immediate_executor(), this) {}

IIFeature0009Subdevices::SubdeviceFlags Feature0009Subdevices::DecodeFlags(std::uint8_t flags) {
    return {bit(flags, 4), bit(flags, 5), bit(flags, 6), bit(flags, 7)};
}

future<void> Feature0009Subdevices::EnableSubdevices() {
    const auto owner = device();
    // With no owning device or no bus, the future fails with the last recorded error.
    if (!owner) {
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    const auto bus = owner->become_accessory_bus();
    if (!bus) {
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    // The flag is set before the enumeration starts, so the reports it triggers already update the
    // bus.
    subdevices_enabled_.store(true);
    Subscriber<IIAccessoryBus::Reenumerate>::subscribe(bus, weak_executor_.get_safe_executor());
    return EnumerateSubdevices();
}

void Feature0009Subdevices::DisableSubdevices() {
    // The flag is cleared even when the device is gone.
    if (const auto owner = device()) {
        owner->remove_accessory_bus();
    }
    subdevices_enabled_.store(false);
}

bool Feature0009Subdevices::GetSubdevicesInfo(std::uint8_t* info, SubdevicesInfoFlags* flags) {
    const auto p = kit::request(*this, {.function = kGetSubdevicesInfo});
    // A short reply fails without a last error of its own.
    if (!p || p->size() < 2) {
        return false;
    }
    kit::output(info, payload::u8(*p, 0));
    const std::uint8_t byte1 = payload::u8(*p, 1);
    if (flags != nullptr) {
        *flags = SubdevicesInfoFlags{bit(byte1, 6), bit(byte1, 7)};
    }
    return true;
}

bool Feature0009Subdevices::GetSubdeviceInfo(std::uint8_t subdevice, SubdeviceFlags* flags,
                                             std::uint8_t* info) {
    const auto p = kit::request(*this, {.function = kGetSubdeviceInfo, .params = {subdevice}});
    if (!p || p->size() < 2) {
        return false;
    }
    if (flags != nullptr) {
        *flags = DecodeFlags(payload::u8(*p, 0));
    }
    kit::output(info, payload::u8(*p, 1));
    return true;
}

bool Feature0009Subdevices::EnumerateSubdevicesSync() {
    return kit::request(*this, {.function = kEnumerateSubdevices}).has_value();
}

future<void> Feature0009Subdevices::EnumerateSubdevices() {
    // The device answers at once; the sub-devices come as reports.
    return kit::request_async(*this, {.function = kEnumerateSubdevices}, "");
}

void Feature0009Subdevices::onFeatureReport(unsigned event_index,
                                            const std::vector<Byte>& payload) {
    if (event_index != kSubdeviceChanged || payload.size() < 2) {
        return;
    }
    const std::uint8_t number = payload::u8(payload, 0);
    const SubdeviceFlags flags = DecodeFlags(payload::u8(payload, 1));
    // Reports come padded, but a two-byte one has no byte 2.
    const std::uint8_t report_size = payload::u8(payload, 2);
    if (subdevices_enabled_.load()) {
        const auto owner = device();
        const auto bus = owner ? owner->accessory_bus() : nullptr;
        if (bus) {
            // The present flag fills two arguments, and the name is built from the number, so
            // sub-device 3 becomes "Accessory #3".
            bus->set_subdevice_present(number, flags.present, flags.present, owner->product_id(),
                                       "Accessory #" + std::to_string(number), report_size, 0);
        }
    }
    // Published whether or not the bus is enabled.
    kit::publish(*this, &Event::SubDeviceChanged, "Feature0009Subdevices::Event::SubDeviceChanged",
                 static_cast<int>(number), flags);
}

void Feature0009Subdevices::onReenumerate() {
    // The enumeration's outcome is dropped; its results arrive as reports.
    EnumerateSubdevices().ignore();
}

} // namespace portix
