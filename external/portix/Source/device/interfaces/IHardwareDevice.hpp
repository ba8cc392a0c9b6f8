#pragma once

#include "core/Bytes.hpp"
#include "core/ErrorCode.hpp"
#include "core/IJobQueueAccess.hpp"
#include "core/Producer.hpp"
#include "core/future.hpp"
#include "device/interfaces/DeviceInterface.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace portix {

class IHardwareBus;
class IHardwareDevice;

// One transport endpoint (a HID interface, a device behind a receiver, a
// Bluetooth or accessory transport) that can be opened, written and closed
// and that announces received reports, write outcomes and connection changes.
class IIHardwareDevice {
public:
    virtual ~IIHardwareDevice() = default;

    // Whether the device can be reached now.
    virtual bool is_connected() = 0;
    virtual void* reserved() { return nullptr; }
    // True on success, else false with the reason in the thread's last error.
    virtual bool open() = 0;
    virtual void close() = 0;
    // Completes when the report was written, fails with the reason otherwise.
    // `blocking` marks a write whose caller waits for the device's answer.
    virtual future<void> write_async(std::vector<Byte> report, bool blocking,
                                     DeviceInterface channel) = 0;
    virtual std::weak_ptr<IHardwareBus> bus() = 0;
    // Stable identity of the device on its bus while it stays plugged.
    virtual std::string id() = 0;
    virtual std::vector<std::string> paths() { return {id()}; }
    virtual std::uint16_t product_id() = 0;
    virtual std::string name() = 0;
    virtual future<std::string> name_async() = 0;
    virtual unsigned activity() { return 0; }
    virtual int connection_type() = 0;
    virtual int device_index() = 0;
    // Called just before a request that asks for it is handed to the transport.
    virtual void prepare_request() {}
    virtual unsigned write_timeout() { return 3000; }
    virtual unsigned response_token() { return 0; }
    virtual void acknowledge_response(unsigned) {}
    virtual void* handle() { return nullptr; }
    virtual bool is_present() { return true; }
    // True when a reset was sent.
    virtual bool hardware_reset() { return false; }
    // The name under which the device's response cache is kept.
    virtual std::string cache_id() { return id(); }
    virtual unsigned report_kinds() { return 2; }
    virtual unsigned device_report_kinds() { return 2; }
    virtual unsigned max_report_length() { return 20; }
    // 1 VXP, 2 Arbalest.
    virtual int protocol_family() { return 1; }
    // Channel -> longest report payload in bytes (report id excluded).
    virtual std::map<int, int> report_lengths() = 0;

    class Read {
    public:
        virtual void onRead(std::vector<Byte> /*report*/, unsigned /*os_error*/,
                            unsigned /*length*/, DeviceInterface /*channel*/) {}
        virtual ~Read() = default;
    };

    class Write {
    public:
        virtual void onWrite(std::vector<Byte> /*report*/, ErrorCode /*code*/,
                             unsigned /*os_error*/) {}
        virtual void onTrafficRead(std::vector<Byte> /*report*/, ErrorCode /*code*/,
                                   unsigned /*os_error*/) {}
        virtual ~Write() = default;
    };

    class Connect {
    public:
        virtual void onConnect(std::shared_ptr<IHardwareDevice> /*device*/) {}
        virtual void onDisconnect(std::shared_ptr<IHardwareDevice> /*device*/) {}
        virtual void onAccessDenied() {}
        virtual void onAccessRestored() {}
        virtual ~Connect() = default;
    };

    class FastDisconnect {
    public:
        virtual void onFastDisconnect() {}
        virtual ~FastDisconnect() = default;
    };
};

class IHardwareDevice : public IIHardwareDevice,
                        public Producer<IIHardwareDevice::FastDisconnect>,
                        public Producer<IIHardwareDevice::Connect>,
                        public Producer<IIHardwareDevice::Read>,
                        public Producer<IIHardwareDevice::Write>,
                        public virtual IJobQueueAccess {
public:
    ~IHardwareDevice() override = default;
};

} // namespace portix
