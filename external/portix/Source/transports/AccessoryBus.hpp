#pragma once

#include "core/Subscriber.hpp"
#include "core/weak_executor_from_this.hpp"
#include "device/interfaces/IAccessoryBus.hpp"
#include "device/interfaces/IDevice.hpp"
#include "device/interfaces/IDeviceManager.hpp"
#include "device/interfaces/IHardwareBus.hpp"
#include "transports/ReceiverStub.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace portix {

class AccessoryDevice;

// A device that carries accessories, seen as a bus: the features that learn
// of the accessories announce them here, the device manager lists them and
// follows their plug and unplug events like those of any bus, and the
// parent's reports and write outcomes are sorted to the accessories by their
// device index (byte 1). Asked receiver questions, it gives ReceiverStub's
// fixed answers, except for its paired devices and its receiver device. The
// bus holds its parent and the manager weakly.
// Always owned by a shared pointer; made only through create.
class AccessoryBus : public IAccessoryBus,
                     public IHardwareBus,
                     public ReceiverStub,
                     public Subscriber<IIDevice::WriteReport>,
                     public Subscriber<IIDeviceManager::ActiveChanged>,
                     public Subscriber<IIDevice::Report>,
                     public std::enable_shared_from_this<AccessoryBus> {
public:
    // Bridge slots: the bridge's slot mask has sixteen bits.
    static constexpr int kBridgeSlots = 16;

    static std::shared_ptr<AccessoryBus> create(const std::shared_ptr<IDeviceManager>& manager,
                                                const std::shared_ptr<IDevice>& device);
    AccessoryBus(const std::shared_ptr<IDeviceManager>& manager,
                 const std::shared_ptr<IDevice>& device);
    ~AccessoryBus() override;

    // ---- IIAccessoryBus ----
    void set_subdevice_present(int slot, bool present, bool connected, int product_id,
                               std::string name, int report_size, int kind) override;
    bool subdevice_connected(int slot) override;

    // ---- IIHardwareBus ----
    // The accessories in slot order.
    std::vector<std::shared_ptr<IHardwareDevice>> devices() override;
    bool needs_combining() override { return false; }
    void refresh() override {}

    // ---- IIReceiver: the two questions a bus of accessories answers ----
    // The parent device; empty once it is gone.
    std::shared_ptr<IDevice> receiver_device() override;
    // The protocol-level devices the manager made for the accessories.
    std::vector<std::shared_ptr<IDevice>> paired_devices() override;

    // ---- for the accessories ----
    // Relays the parent's write outcomes from now on (once).
    void subscribe_traffic();

    // ---- events ----
    void onActiveChanged(bool active) override;
    void onReport(const std::vector<Byte>& report, unsigned int os_error, unsigned int length,
                  IIDevice::ReportType type) override;
    void onWriteReport(const std::vector<Byte>& report, ErrorCode code,
                       unsigned int os_error) override;
    void onReadReport(const std::vector<Byte>& report, ErrorCode code,
                      unsigned int os_error) override;

private:
    std::shared_ptr<AccessoryDevice> find_subdevice(int slot);
    // An empty pointer empties the slot.
    void store_subdevice(int slot, std::shared_ptr<AccessoryDevice> accessory);
    std::shared_ptr<AccessoryDevice> make_subdevice(const std::shared_ptr<IDevice>& parent,
                                                    int slot, bool connected, int product_id,
                                                    std::string name, int report_size, int kind);
    // The accessory a relayed report or write outcome is meant for.
    std::shared_ptr<AccessoryDevice> addressee(const std::vector<Byte>& report);
    void raise_plug(const std::shared_ptr<AccessoryDevice>& accessory);
    void raise_unplug(const std::shared_ptr<AccessoryDevice>& accessory);

    const std::weak_ptr<IDevice> parent_device_;
    const std::weak_ptr<IDeviceManager> manager_;

    std::mutex subdevices_mutex_; // guards subdevices_
    std::map<int, std::shared_ptr<AccessoryDevice>> subdevices_;

    // Touched only on the manager's queue.
    bool last_active_ = false;
    bool active_known_ = false;

    // Jobs on the manager's queue, and inline ones, only while the bus lives.
    weak_executor_from_this<AccessoryBus> queue_executor_;
    weak_executor_from_this<AccessoryBus> inline_executor_;
};

} // namespace portix
