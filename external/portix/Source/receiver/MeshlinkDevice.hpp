#pragma once

#include "core/Bytes.hpp"
#include "core/ErrorCode.hpp"
#include "device/interfaces/IHardwareDevice.hpp"
#include "device/interfaces/IPairedTransport.hpp"
#include "device/interfaces/PairingRecords.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace portix {

class MeshlinkBus;

// The transport of one device paired to a wireless receiver. It has no handle
// of its own: its writes leave through the receiver's device with byte 1 set
// to its device index, and the receiver bus hands it the reports and write
// outcomes that name its slot. It holds its bus weakly and fails with
// DeviceRemoved once the bus is gone, also when it goes during a read.
class MeshlinkDevice : public IHardwareDevice,
                       public IPairedTransport,
                       public std::enable_shared_from_this<MeshlinkDevice> {
public:
    MeshlinkDevice(const std::shared_ptr<MeshlinkBus>& bus, int slot, int product_id,
                   int device_type, int protocol, bool link);
    ~MeshlinkDevice() override = default;

    // ---- calls from the receiver bus ----
    void onConnect();
    void onDisconnect();
    void onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                DeviceInterface channel);
    void onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned value);
    void onWrite(std::vector<Byte> report, ErrorCode code, unsigned value);
    void set_device_status(std::uint32_t status) { device_status_.store(status); }

    int slot() const { return slot_; }
    int device_type() const { return device_type_; }
    int protocol() const { return protocol_; }

    // ---- IPairedTransport ----
    future<PairingInfo> pairing_info_async() override;
    future<BleArcPairing::Info> ble_arc_pairing_info_async() override;
    future<void> set_receiver_sp_bit_async() override;
    future<void> shut_down_receiver_async() override;

    // ---- IIHardwareDevice ----
    bool is_connected() override { return link_.load(); }
    bool open() override { return true; }
    void close() override {}
    future<void> write_async(std::vector<Byte> report, bool blocking,
                             DeviceInterface channel) override;
    std::weak_ptr<IHardwareBus> bus() override;
    std::string id() override { return id_; }
    std::uint16_t product_id() override { return static_cast<std::uint16_t>(product_id_); }
    std::string name() override;
    future<std::string> name_async() override;
    // The status byte the receiver last reported for the slot.
    unsigned activity() override { return device_status_.load(); }
    int connection_type() override { return 1; }
    int device_index() override { return slot_ + 1; }
    void* handle() override;
    bool is_present() override { return !removed_.load(); }
    bool hardware_reset() override { return false; }
    std::map<int, int> report_lengths() override { return {{1, 19}}; }

protected:
    // Write outcomes reach a paired device only once it has listeners.
    void on_subscribe(IIHardwareDevice::Write* subscriber) override;

private:
    std::weak_ptr<MeshlinkBus> bus_;
    const std::string id_;
    const int slot_;
    const int product_id_;
    const int device_type_;
    const int protocol_;
    std::atomic<bool> link_;
    // Set by a link loss, cleared by the next write passed to the receiver.
    std::atomic<bool> removed_{false};
    std::atomic<std::uint32_t> device_status_{0};

    std::mutex arc_pairing_mutex_; // guards arc_pairing_ and arc_pairing_stored_
    BleArcPairing::Info arc_pairing_;
    bool arc_pairing_stored_ = false;

    std::mutex pairing_mutex_; // guards pairing_ and pairing_stored_
    PairingInfo pairing_;
    bool pairing_stored_ = false;
};

} // namespace portix
