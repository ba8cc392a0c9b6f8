#pragma once

#include "core/Bytes.hpp"
#include "core/Subscriber.hpp"
#include "core/future.hpp"
#include "core/shared_future.hpp"
#include "core/weak_executor_from_this.hpp"
#include "device/Device.hpp"
#include "device/interfaces/IHardwareBus.hpp"
#include "device/interfaces/IReceiver.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace portix {

class MeshlinkDevice;

// One plugged-in wireless receiver in three roles: the protocol-level device
// of the receiver itself (every register command goes through its request
// path to device index 0xFF), the bus of the devices paired to it (one
// MeshlinkDevice per occupied pairing slot) and its IReceiver. Its jobs and
// continuations run on the device manager's queue; its notifications are
// handled where the receiver's reports arrive, one at a time and in order.
//
// Files: MeshlinkBus.cpp (construction, set-up, enumeration),
// MeshlinkBusSlots.cpp (arrival, removal, routing), MeshlinkBusOperations.cpp
// (IReceiver), MeshlinkBusNotifications.cpp (the notification dispatcher).
class MeshlinkBus : public Device,
                    public IHardwareBus,
                    public IReceiver,
                    public Subscriber<IIReceiver::RegisterZeroOverwritten> {
public:
    // One advertisement or recovery seen during a discovery, until its
    // device is paired.
    struct DiscoveryRecord {
        bool recovery = false;
        IIReceiver::BleArcPairing::AuthenticationMethod authentication{};
        int protocol = 0;
        int device_type = 0;
        std::string address;
        std::string name;
        // The name length announced by the first name part.
        std::size_t name_length = 0;
        int product_id = 0;
        int value_a = 0;
        int value_b = 0;
        std::uint32_t value_c = 0;
    };

    // The longest name the three name parts of a discovery can carry.
    static constexpr std::size_t kMaxDiscoveryName = 41;

    static std::shared_ptr<MeshlinkBus> create(std::shared_ptr<IDeviceHost> host,
                                               std::shared_ptr<IHardwareDevice> hardware,
                                               int slot_count);
    MeshlinkBus(Private, std::shared_ptr<IDeviceHost> host,
                std::shared_ptr<IHardwareDevice> hardware, int slot_count);
    ~MeshlinkBus() override;

    // ---- the bus ----
    virtual std::vector<std::shared_ptr<IHardwareDevice>> paired_hardware_devices();
    std::vector<std::shared_ptr<IHardwareDevice>> devices() override {
        return paired_hardware_devices();
    }
    future<void> enumerate_async() override;
    shared_future<void> enumerated() override;
    void set_enumerated(shared_future<void> enumeration) override;

    // Sets the receiver's notification bit once.
    future<void> enable_receiver_notifications();
    // Holds the receiver's SP bit for the paired devices that are configured.
    future<void> set_sp_bit_async();
    // Gives the SP bit back when this bus set it; the receiver is not closed.
    future<void> device_shutdown_async() override;

    // ---- slot table (MeshlinkBusSlots.cpp) ----
    std::shared_ptr<MeshlinkDevice> slot_device(int slot);
    void set_slot_device(int slot, std::shared_ptr<MeshlinkDevice> device);
    std::vector<std::shared_ptr<MeshlinkDevice>> slot_devices();
    void mark_link_up(int slot);
    void mark_link_down(int slot);
    void device_arrival(const std::shared_ptr<MeshlinkBus>& self, int slot, int product_id,
                        int device_type, int protocol, bool link, bool counting);
    void device_removal(const std::shared_ptr<MeshlinkBus>& self, int slot);
    // Lets write outcomes of the receiver reach the paired devices.
    bool subscribe_traffic();

    // ---- IReceiver (MeshlinkBusOperations.cpp) ----
    std::vector<std::shared_ptr<IDevice>> paired_devices() override;
    std::shared_ptr<IDevice> receiver_device() override;
    bool refresh_device_status() override;
    std::int32_t pairing_slot_count() override { return slot_count_; }
    std::uint32_t pairing_page_value(std::int32_t n) override;
    std::int32_t receiver_kind() override;
    bool is_lock_open() override { return lock_open_.load(); }
    bool set_register_b2_1() override;
    bool set_register_b2_7() override;
    bool set_register_b2_2() override;
    bool unpair_device(std::int32_t index, std::int32_t second, std::int32_t third) override;
    bool read_register_c0(std::int32_t* out) override;
    bool set_register_c0(std::int32_t first, std::int32_t second) override;
    bool ble_arc_pair(std::string address, Byte a, std::int32_t b) override;
    bool ble_arc_command_2() override;
    bool ble_arc_unpair_device(std::int32_t slot) override;
    bool set_device_register_f0(std::int32_t device_index, std::int32_t p0, std::int32_t p1,
                                Byte p2) override;
    future<DfuControlInfo> read_dfu_control() override;
    future<void> set_dfu_control(std::int32_t value, std::vector<Byte> extra) override;
    bool set_long_register_f7(std::vector<Byte> data, Byte* out) override;
    bool set_long_register_f8(std::vector<Byte> data, Byte* out) override;
    bool read_register_f9(Byte* p0, Byte* p1, Byte* p2) override;
    bool set_register_f9(std::int32_t p0) override;
    bool set_register_fa(std::int32_t p0) override;
    future<std::vector<Byte>> read_register_fb_async() override;
    bool read_register_fb(std::vector<Byte>* out) override;
    bool read_software_extra_information(std::vector<Byte>* bytes,
                                         std::vector<SoftwareExtraInformation::Entry>* entries,
                                         std::optional<Byte>* truncated_tag) override;
    future<SoftwareExtraInformation>
    read_software_extra_information_async(std::int32_t parse_entries) override;
    future<FirmwareInfo> read_receiver_firmware_info(std::int32_t page) override;

    // Records and name of a paired device, by 0-based slot.
    future<PairingInfo> get_pairing_info(int slot);
    future<std::string> get_devname(int slot);
    future<portix::BleArcPairing::Info> get_ble_arc_pairing_info(int slot);

    // ---- events of the receiver's hardware device and of the manager ----
    void onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                DeviceInterface channel) override;
    void onWrite(std::vector<Byte> report, ErrorCode code, unsigned os_error) override;
    void onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned os_error) override;
    void onActiveChanged(bool active) override;
    void onRegisterZeroOverwritten() override;

    // The receiver's own hardware device.
    std::shared_ptr<IHardwareDevice> receiver_hardware() const { return hardware_device(); }

protected:
    void on_subscribe(IIHardwareBus::PlugUnplug* subscriber) override;

private:
    std::shared_ptr<MeshlinkBus> self();
    std::shared_ptr<IDevice> self_device();
    void subscribe_to_overwrites();
    future<bool> enumerate_devices_attempt();
    bool check_arrival_count(future<void> provoked);
    void report_pairing_changes(future<void> enumeration,
                                const std::vector<std::shared_ptr<MeshlinkDevice>>& old_devices,
                                const std::vector<std::shared_ptr<MeshlinkDevice>>& old_slots);
    void raise_plug(const std::shared_ptr<IHardwareDevice>& device);
    void raise_unplug(const std::shared_ptr<IHardwareDevice>& device);

    // ---- notification dispatcher (MeshlinkBusNotifications.cpp) ----
    void dispatch_notification(const std::vector<Byte>& report);
    void route_device_report(const std::vector<Byte>& report, unsigned os_error, unsigned length,
                             DeviceInterface channel);
    void assemble_discovery(const std::vector<Byte>& report);
    void complete_discovery(DiscoveryRecord record);
    void pairing_status(const std::vector<Byte>& report);

    std::mutex slots_mutex_; // guards slots_
    std::vector<std::shared_ptr<MeshlinkDevice>> slots_;
    std::atomic<bool> notifications_enabled_{false};
    std::atomic<bool> collecting_arrivals_{false};
    std::atomic<bool> sp_bit_set_{false};
    std::atomic<bool> subscribed_to_overwrites_{false};
    std::atomic<std::uint32_t> expected_arrivals_{0};
    std::mutex arrivals_mutex_; // guards arrivals_
    std::map<int, int> arrivals_;
    const int slot_count_;
    weak_executor_from_this<MeshlinkBus> queue_executor_;
    weak_executor_from_this<MeshlinkBus> inline_executor_;
    std::mutex enumeration_mutex_; // guards enumeration_
    shared_future<void> enumeration_;
    std::atomic<bool> lock_open_{false};
    // Written only by the dispatcher.
    std::map<std::uint16_t, DiscoveryRecord> pending_discoveries_;
    std::map<std::string, DiscoveryRecord> discovered_devices_;
};

} // namespace portix
