#pragma once

#include "core/Subscriber.hpp"
#include "core/weak_executor_from_this.hpp"
#include "device/interfaces/IHardwareDevice.hpp"

#include <memory>

namespace portix {

// A hardware device in front of another one that passes everything through:
// every operation is answered by the wrapped device and every event of the
// wrapped device is raised again with the adapter as the device. Layers that
// rewrite writes or reads derive from it and override only what they change.
//
// It listens to an event of the wrapped device only once somebody listens to
// that event on the adapter. Always owned by a shared pointer.
class AdapterDevice : public IHardwareDevice,
                      public Subscriber<IIHardwareDevice::FastDisconnect>,
                      public Subscriber<IIHardwareDevice::Connect>,
                      public Subscriber<IIHardwareDevice::Read>,
                      public Subscriber<IIHardwareDevice::Write>,
                      public std::enable_shared_from_this<AdapterDevice> {
public:
    explicit AdapterDevice(std::shared_ptr<IHardwareDevice> wrapped);
    ~AdapterDevice() override;

    // ---- IIHardwareDevice, forwarded ----
    bool is_connected() override;
    bool open() override;
    void close() override;
    future<void> write_async(std::vector<Byte> report, bool blocking,
                             DeviceInterface channel) override;
    std::weak_ptr<IHardwareBus> bus() override;
    std::string id() override;
    std::vector<std::string> paths() override;
    std::uint16_t product_id() override;
    std::string name() override;
    future<std::string> name_async() override;
    unsigned activity() override;
    int connection_type() override;
    int device_index() override;
    void prepare_request() override;
    unsigned write_timeout() override;
    unsigned response_token() override;
    void acknowledge_response(unsigned token) override;
    void* handle() override;
    bool is_present() override;
    bool hardware_reset() override;
    std::string cache_id() override;
    unsigned report_kinds() override;
    unsigned device_report_kinds() override;
    unsigned max_report_length() override;
    int protocol_family() override;
    std::map<int, int> report_lengths() override;

    // ---- first listener of an event: listen to the wrapped device ----
    void on_subscribe(IIHardwareDevice::FastDisconnect* subscriber) override;
    void on_subscribe(IIHardwareDevice::Connect* subscriber) override;
    void on_subscribe(IIHardwareDevice::Read* subscriber) override;
    void on_subscribe(IIHardwareDevice::Write* subscriber) override;

protected:
    const std::shared_ptr<IHardwareDevice>& wrapped() const { return wrapped_; }

    // ---- events of the wrapped device, raised again ----
    void onConnect(std::shared_ptr<IHardwareDevice> device) override;
    void onDisconnect(std::shared_ptr<IHardwareDevice> device) override;
    void onFastDisconnect() override;
    void onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                DeviceInterface channel) override;
    void onWrite(std::vector<Byte> report, ErrorCode code, unsigned os_error) override;
    void onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned os_error) override;

    // Raise an event to the adapter's own listeners.
    void raise_read(std::vector<Byte> report, unsigned os_error, unsigned length,
                    DeviceInterface channel, const char* label);
    void raise_fast_disconnect(const char* label);

private:
    const std::shared_ptr<IHardwareDevice> wrapped_;
    // Immediate: the adapter's handlers run on the thread that raised the
    // wrapped device's event, and only while the adapter is owned.
    weak_executor_from_this<AdapterDevice> weak_executor_;
};

} // namespace portix
