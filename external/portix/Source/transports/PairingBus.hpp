#pragma once

#include "core/Subscriber.hpp"
#include "core/weak_executor_from_this.hpp"
#include "device/interfaces/IBluetoothBus.hpp"
#include "device/interfaces/IHardwareBus.hpp"
#include "transports/IBusHost.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace portix {

class IBluetoothDevice;
class PairingDevice;

// The top of the bus stack: presents every device of the wrapped bus as a
// PairingDevice. A device paired over Bluetooth is linked to the Bluetooth
// stack's device, stays on the bus while the radio it is paired through is
// present (also while it is switched off), and is remembered across runs in
// "paired.xml" in the directory given to set_persist. With BluetoothLeGatt the two
// Bluetooth LE interfaces of one device are joined into one paired device.
//
// Its maps are used by jobs of the host's queue; the radio events are moved
// there too. Always owned by a shared pointer.
class PairingBus : public IHardwareBus,
                   public Subscriber<IIHardwareBus::PlugUnplug>,
                   public Subscriber<IIBluetoothBus::RadioArrivalRemovalExternal>,
                   public std::enable_shared_from_this<PairingBus> {
public:
    // The product whose second Bluetooth LE interface is a device of its own.
    static constexpr std::uint16_t separate_second_interface_product = 0x1B50;
    static constexpr const char* file_name = "paired.xml";

    PairingBus(const std::shared_ptr<IBusHost>& host, std::shared_ptr<IHardwareBus> wrapped);
    ~PairingBus() override;

    // ---- IIHardwareBus ----
    // Every paired device whose radio is present, remembered ones included;
    // a device new to the bus is also announced.
    std::vector<std::shared_ptr<IHardwareDevice>> devices() override;
    // Loads "paired.xml" from the directory (ending in '/') and keeps it up
    // to date from now on; an empty directory stops all file activity.
    void set_persist(std::string directory) override;
    bool needs_combining() override { return false; }
    // Drops the Bluetooth devices the stack no longer knows.
    void refresh() override;

    // A new listener here makes the bus listen to the buses below.
    void on_subscribe(IIHardwareBus::PlugUnplug* subscriber) override;

    // ---- for the paired devices; both run later on the host's queue ----
    // The device's Bluetooth device was unpaired.
    void unpair_device(const std::shared_ptr<PairingDevice>& device);
    // Announces the device when its radio is present.
    void announce_device(const std::shared_ptr<PairingDevice>& device);
    std::weak_ptr<IBusHost> host() const { return host_; }

protected:
    // ---- events of the wrapped and secondary buses, on the host's queue ----
    void onPlug(std::shared_ptr<IHardwareDevice> device) override;
    void onUnplug(std::shared_ptr<IHardwareDevice> device) override;
    void onPowerChange(bool suspending) override;

    // ---- radio events of the Bluetooth buses, moved to the host's queue ----
    void onRadioArrival(std::string radio) override;
    void onRadioRemoval(std::string radio) override;

private:
    // Announcements gathered under paired_mutex_ and made after it.
    struct Announcement {
        bool plug;
        std::shared_ptr<IHardwareDevice> device;
    };
    using Announcements = std::vector<Announcement>;

    std::vector<std::shared_ptr<IHardwareBus>> secondary_buses();
    void listen_to_hardware_buses();
    std::shared_ptr<IBluetoothDevice> find_bluetooth_device(const std::string& path);
    // Under paired_mutex_: whether `device` stays out of the list as the
    // second interface of a Bluetooth LE device.
    bool take_as_second_device(const std::shared_ptr<IBluetoothDevice>& bluetooth,
                               const std::shared_ptr<IHardwareDevice>& device);
    // Under paired_mutex_.
    void claim_spare_device(const std::shared_ptr<PairingDevice>& paired);
    void release_second_device(const std::shared_ptr<PairingDevice>& paired);
    void forget_spare_device(const std::shared_ptr<IHardwareDevice>& device);
    std::shared_ptr<PairingDevice>
    make_paired_device(const std::shared_ptr<IHardwareDevice>& device,
                       const std::shared_ptr<IBluetoothDevice>& bluetooth);
    // Under paired_mutex_: the device is still the one the bus presents.
    bool presents(const std::shared_ptr<PairingDevice>& device) const;
    void announce(const Announcements& announcements);
    void announce_plug(const std::shared_ptr<IHardwareDevice>& device);
    void announce_unplug(const std::shared_ptr<IHardwareDevice>& device);
    void save();

    const std::shared_ptr<IHardwareBus> wrapped_bus_;
    const std::weak_ptr<IBusHost> host_;
    // Snapshot of the configuration at construction: BluetoothLeGatt joins
    // the second Bluetooth LE interfaces, BluetoothLePairing carries VXP over
    // GATT.
    const bool pair_second_interfaces_;
    const bool vxp_over_gatt_;

    mutable std::mutex paired_mutex_; // guards the maps and paired_file_
    // Every device the bus presents, by its path.
    std::map<std::string, std::shared_ptr<PairingDevice>> paired_by_path_;
    // Second interfaces of Bluetooth LE devices whose paired device does not
    // exist yet, by the Bluetooth device's id.
    std::map<std::string, std::shared_ptr<IHardwareDevice>> spare_devices_;
    // Empty while no directory was given.
    std::string paired_file_;
    std::mutex file_mutex_; // serialises the writes of the file

    // Events of the buses below and the paired devices' requests run on the
    // host's queue while the bus is owned.
    weak_executor_from_this<PairingBus> queued_executor_;
};

} // namespace portix
