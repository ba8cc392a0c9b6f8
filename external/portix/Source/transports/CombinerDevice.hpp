#pragma once

#include "core/Subscriber.hpp"
#include "core/weak_executor_from_this.hpp"
#include "device/interfaces/IHardwareDevice.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace portix {

class CombinerBus;

// One hardware device made of the HID interfaces (handles) of a physical
// device that each carry only some of its report kinds. Writes go to the
// handle that can carry them; the events of every handle come out of this
// one device. Made and fed by the combiner bus; always owned by a shared
// pointer.
class CombinerDevice : public IHardwareDevice,
                       public Subscriber<IIHardwareDevice::Read>,
                       public Subscriber<IIHardwareDevice::Write>,
                       public Subscriber<IIHardwareDevice::FastDisconnect>,
                       public Subscriber<IIHardwareDevice::Connect>,
                       public std::enable_shared_from_this<CombinerDevice> {
public:
    CombinerDevice(const std::shared_ptr<CombinerBus>& bus,
                   const std::shared_ptr<IHardwareDevice>& first);
    ~CombinerDevice() override;

    // Adds a handle unless one with the same report kinds is there already.
    bool add_member(const std::shared_ptr<IHardwareDevice>& device);
    // Closes and drops the handle with the device's id; true when no handle
    // is left.
    bool remove_member(const std::shared_ptr<IHardwareDevice>& device);
    // The handles together carry every report kind of the device.
    bool is_complete();

    // ---- IIHardwareDevice ----
    bool is_connected() override;
    bool open() override;
    void close() override;
    // To the first handle, in ascending order of their report kinds, that
    // carries the channel and is long enough; WriteExceedsCollectionSize when
    // there is none.
    future<void> write_async(std::vector<Byte> report, bool blocking,
                             DeviceInterface channel) override;
    std::weak_ptr<IHardwareBus> bus() override;
    std::string id() override { return combined_id_; }
    std::vector<std::string> paths() override;
    std::uint16_t product_id() override { return product_; }
    std::string name() override { return display_name_; }
    future<std::string> name_async() override;
    int connection_type() override;
    int device_index() override { return 0; }
    bool is_present() override;
    bool hardware_reset() override;
    int protocol_family() override;
    std::map<int, int> report_lengths() override;

    // ---- listeners come and go: follow them on every handle ----
    void on_subscribe(IIHardwareDevice::Read*) override;
    void on_subscribe(IIHardwareDevice::Write*) override;
    void on_subscribe(IIHardwareDevice::FastDisconnect*) override;
    void on_subscribe(IIHardwareDevice::Connect*) override;
    void on_unsubscribe(IIHardwareDevice::Read*) override;
    void on_unsubscribe(IIHardwareDevice::FastDisconnect*) override;
    void on_unsubscribe(IIHardwareDevice::Connect*) override;

protected:
    // ---- events of the handles ----
    void onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                DeviceInterface channel) override;
    void onWrite(std::vector<Byte> report, ErrorCode code, unsigned os_error) override;
    void onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned os_error) override;
    void onFastDisconnect() override;
    void onConnect(std::shared_ptr<IHardwareDevice> device) override;
    void onDisconnect(std::shared_ptr<IHardwareDevice> device) override;

private:
    using Members = std::map<unsigned, std::shared_ptr<IHardwareDevice>>;

    Members members() const;
    // Subscribes to the events of `member` that somebody listens to here.
    // Under members_mutex_.
    void follow(const std::shared_ptr<IHardwareDevice>& member);
    void unfollow(const std::shared_ptr<IHardwareDevice>& member);

    const std::weak_ptr<CombinerBus> combiner_bus_;
    const std::string combined_id_;
    const std::uint16_t product_;
    const std::string display_name_;
    const unsigned all_report_kinds_;

    mutable std::mutex members_mutex_; // guards members_ and the forwarding flags
    Members members_;                  // by the handle's report kinds
    bool forward_read_ = false;
    bool forward_fast_disconnect_ = false;
    bool forward_connect_ = false;
    bool forward_write_ = false;

    // Immediate: handle events are passed on from the thread that raised
    // them, while this device is owned.
    weak_executor_from_this<CombinerDevice> weak_executor_;
};

} // namespace portix
