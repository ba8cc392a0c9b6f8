#pragma once

#include "device/interfaces/IHardwareDevice.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace portix {

class AccessoryBus;
class IDevice;

// One accessory behind a device's accessory bus, presented as a transport
// device of its own. It does no I/O: the parent device writes its frames with
// the accessory's slot as device index, and the bus hands it the parent's
// reports and write outcomes that carry that index, and its connect state.
// Always owned by a shared pointer; made by the bus.
class AccessoryDevice : public IHardwareDevice,
                        public std::enable_shared_from_this<AccessoryDevice> {
public:
    AccessoryDevice(const std::shared_ptr<AccessoryBus>& bus,
                    const std::shared_ptr<IDevice>& parent, int slot, bool connected,
                    int product_id, std::string name, int report_size);
    ~AccessoryDevice() override;

    // ---- IIHardwareDevice ----
    bool is_connected() override { return connected_.load(); }
    bool open() override { return true; }
    void close() override {}
    future<void> write_async(std::vector<Byte> report, bool blocking,
                             DeviceInterface channel) override;
    std::weak_ptr<IHardwareBus> bus() override;
    std::string id() override { return id_; }
    std::uint16_t product_id() override { return std::uint16_t(product_id_); }
    std::string name() override { return name_; }
    future<std::string> name_async() override;
    int connection_type() override { return kAccessoryConnection; }
    int device_index() override { return slot_; }
    void* handle() override;
    bool is_present() override { return !removed_.load(); }
    bool hardware_reset() override { return false; }
    unsigned report_kinds() override { return 2; }
    unsigned device_report_kinds() override { return 2; }
    int protocol_family() override { return 1; }
    std::map<int, int> report_lengths() override;

    // ---- called by the bus ----
    void onConnect();
    void onDisconnect();
    // Byte 1 becomes 0xFF, the index of a directly attached device.
    void onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                DeviceInterface channel);
    void onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned os_error);
    void onWrite(std::vector<Byte> report, ErrorCode code, unsigned os_error);
    // Product id, name and report size make an accessory's identity.
    bool same_identity(int product_id, const std::string& name, int report_size) const;

    // The first listener of write outcomes makes the bus relay them.
    void on_subscribe(IIHardwareDevice::Write* subscriber) override;

    // The connection type of an accessory.
    static constexpr int kAccessoryConnection = 5;

protected:
    std::shared_ptr<AccessoryBus> locked_bus() const { return bus_.lock(); }
    int slot() const { return slot_; }

private:
    const std::string id_;
    const std::weak_ptr<AccessoryBus> bus_;
    const int slot_;
    const int product_id_;
    const std::string name_;
    const int report_size_;
    std::atomic<bool> connected_;
    // Set by a disconnection, cleared by the next write while connected.
    std::atomic<bool> removed_{false};
};

} // namespace portix
