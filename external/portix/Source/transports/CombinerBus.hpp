#pragma once

#include "core/Subscriber.hpp"
#include "core/weak_executor_from_this.hpp"
#include "device/interfaces/IHardwareBus.hpp"
#include "transports/IBusHost.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace portix {

class CombinerDevice;

// Wraps a bus whose devices may be single HID interfaces of a physical
// device that spreads its report kinds over several of them. A device whose
// handle carries all of its report kinds passes through; the handles of a
// split device are merged into one CombinerDevice, announced once the
// handles together carry every kind. Always owned by a shared pointer.
class CombinerBus : public IHardwareBus,
                    public Subscriber<IIHardwareBus::PlugUnplug>,
                    public std::enable_shared_from_this<CombinerBus> {
public:
    CombinerBus(const std::shared_ptr<IBusHost>& host, std::shared_ptr<IHardwareBus> wrapped);
    ~CombinerBus() override;

    // ---- IIHardwareBus ----
    // The wrapped bus's unsplit devices and the complete combined devices;
    // a combined device completed by this call is also announced.
    std::vector<std::shared_ptr<IHardwareDevice>> devices() override;
    std::vector<std::shared_ptr<IHardwareBus>> bluetooth_buses() override;
    bool needs_combining() override { return false; }
    std::vector<std::shared_ptr<IHardwareBus>> ble_buses() override;

    // A new listener here makes the bus listen to the wrapped bus.
    void on_subscribe(IIHardwareBus::PlugUnplug* subscriber) override;

protected:
    // ---- events of the wrapped bus, on the host's job queue ----
    void onPlug(std::shared_ptr<IHardwareDevice> device) override;
    void onUnplug(std::shared_ptr<IHardwareDevice> device) override;
    void onPowerChange(bool suspending) override;

private:
    void listen_to_wrapped_bus();
    void announce_plug(const std::shared_ptr<IHardwareDevice>& device);
    void announce_unplug(const std::shared_ptr<IHardwareDevice>& device);

    const std::shared_ptr<IHardwareBus> wrapped_bus_;
    const std::weak_ptr<IBusHost> host_;

    std::mutex combined_mutex_; // guards combined_
    // By the combined device's id (the handles' common cache id).
    std::map<std::string, std::shared_ptr<CombinerDevice>> combined_;

    // The wrapped bus's events run on the host's queue while this bus lives.
    weak_executor_from_this<CombinerBus> queued_executor_;
};

} // namespace portix
