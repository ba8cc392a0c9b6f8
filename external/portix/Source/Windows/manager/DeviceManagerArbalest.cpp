// Devices of the second protocol family: the entries that describe them and
// the transport layers an entry selects.

#include "Windows/manager/DeviceManager.hpp"

#include "transports/ArbalestPacketLayer.hpp"
#include "transports/ArbalestTransport.hpp"

namespace portix {

namespace {

constexpr int kAnyConnection = 5; // an entry of this type matches by product id alone
constexpr std::uint32_t kPacketHeaderLength = 2;

} // namespace

// The entry is stored before reconnecting, so hardware rebuilt by the reconnect is wrapped
// according to it. An entry that matches by product alone skips the reconnect.
future<void> DeviceManager::add_arbalest_device(ArbalestDeviceEntry entry) {
    return weak_queue().async(
        [this, entry] {
            configuration_->add_entry(entry);
            if (entry.connection_type == kAnyConnection) {
                return make_ready_future();
            }
            return reconnect_buses();
        },
        "add arbalest device");
}

std::vector<ArbalestDeviceEntry> DeviceManager::config_items() {
    return configuration_->entries();
}

std::shared_ptr<IHardwareDevice>
DeviceManager::wrap_arbalest_device(std::shared_ptr<IHardwareDevice> hardware) {
    // Only protocol family 2 is wrapped; all other hardware passes through unchanged.
    if (hardware->protocol_family() != 2) {
        return hardware;
    }
    const std::uint32_t product = hardware->product_id();
    const int type = hardware->connection_type();
    const auto index = static_cast<std::uint32_t>(hardware->device_index());
    // Entries are tried in the order they were added, and the first match wins.
    for (const auto& entry : configuration_->entries()) {
        const std::uint32_t wanted =
            entry.alias_product_id != 0 ? entry.alias_product_id : std::uint32_t(entry.product_id);
        // A zero device_index or product matches any value. For example, an entry with type 3 and
        // both fields zero matches every type-3 device.
        const bool by_type = entry.connection_type == type &&
                             (entry.device_index == 0 || entry.device_index == index) &&
                             (wanted == 0 || wanted == product);
        const bool by_product = entry.connection_type == kAnyConnection && wanted == product;
        if (!by_type && !by_product) {
            continue;
        }
        // The transport layer is inserted only when there is a header, a transport option or a
        // product-only match. The packet layer always goes on top.
        if (!entry.header.empty() || entry.transport_option != 0 || by_product) {
            hardware = std::make_shared<ArbalestTransport>(hardware, entry.header,
                                                           entry.transport_option != 0);
        }
        return std::make_shared<ArbalestPacketLayer>(hardware, entry.packet_size,
                                                     kPacketHeaderLength);
    }
    return hardware;
}

} // namespace portix
