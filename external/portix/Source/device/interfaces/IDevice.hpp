/*
 * Defines the contract between a device and its users: callers drive the device through IIDevice's
 * operations, and listeners subscribe through IDevice's Producer bases to the nested event
 * interfaces it raises. Many operations come in two forms, a blocking call returning the value
 * directly and an _async call returning a future of it. Features are reached by id, index or C++
 * type, each lookup qualified by an int kind. Requests pass the raw bytes together with a cache
 * mode, response match positions, an optional replacement check, a priority and option bits.
 */
#pragma once

// The protocol-level device as features, the device manager and applications
// see it. IIDevice is the pure interface (operations in slot order, then the
// event interfaces raised by a device); IDevice adds the six event producers and
// the executor the device runs its jobs on.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/Bytes.hpp"
#include "core/IJobQueueAccess.hpp"
#include "core/PortixException.hpp"
#include "core/Producer.hpp"
#include "core/executor.hpp"
#include "core/future.hpp"
#include "device/interfaces/RequestOptions.hpp"

namespace portix {

// Declared only, since here these types appear only in function declarations and smart pointers,
// which need no complete type.
class IDevice;
class IDeviceManager;
class IFeature;
class IReceiver;
class IAccessoryBus;
struct PairingInfo;
namespace BleArcPairing {
struct Info;
} // namespace BleArcPairing

// Lets the device replace a still-queued request of the same feature and
// function: called with (parameters of the queued request, parameters of the
// new request).
using RequestCheck = std::function<bool(const std::vector<Byte>&, const std::vector<Byte>&)>;

class IIDevice {
public:
    // Passed with every onReport.
    enum ReportType : int { Other = 0, Response = 1, Unmatched = 2, Notification = 3 };

    // Every callback of the nested event classes has an empty default body, so a listener
    // overrides only the events it cares about.
    class Report {
    public:
        // The OS error and a separate length arrive with the bytes; type is one of ReportType's
        // values.
        virtual void onReport(const std::vector<Byte>& /*report*/, unsigned int /*os_error*/,
                              unsigned int /*length*/, ReportType /*type*/) {}
        virtual ~Report() = default;
    };

    // Writes and reads are reported with both the library's ErrorCode and the raw OS error number.
    class WriteReport {
    public:
        virtual void onWriteReport(const std::vector<Byte>& /*report*/, ErrorCode /*code*/,
                                   unsigned int /*os_error*/) {}
        virtual void onReadReport(const std::vector<Byte>& /*report*/, ErrorCode /*code*/,
                                  unsigned int /*os_error*/) {}
        virtual ~WriteReport() = default;
    };

    class CommandMonitor {
    public:
        virtual void onCommandSent(std::vector<Byte> /*request*/) {}
        // Gets the error code and the system error as plain unsigned numbers, unlike WriteReport's
        // ErrorCode.
        virtual void onCommandFailed(unsigned int /*error_code*/, unsigned int /*system_error*/) {}
        virtual ~CommandMonitor() = default;
    };

    // Every event carries the device itself, so one listener registered on several devices can
    // tell which one raised it.
    class Connect {
    public:
        virtual void onConnect(std::shared_ptr<IDevice> /*device*/, bool /*settings_retained*/) {}
        virtual void onConnect(std::shared_ptr<IDevice> /*device*/) {}
        virtual void onDisconnect(std::shared_ptr<IDevice> /*device*/) {}
        virtual void onFirmwareChanged(std::shared_ptr<IDevice> /*device*/) {}
        virtual void onUnresponsive(std::shared_ptr<IDevice> /*device*/) {}
        virtual void onUnresponsiveTimeout(std::shared_ptr<IDevice> /*device*/) {}
        virtual void onAccessDenied(std::shared_ptr<IDevice> /*device*/) {}
        virtual void onAccessRestored(std::shared_ptr<IDevice> /*device*/) {}
        virtual ~Connect() = default;
    };

    // Carries no data; a listener must query the device again to learn its new state.
    class ConfigChange {
    public:
        virtual void onConfigChange() {}
        virtual ~ConfigChange() = default;
    };

    class AttributeChange {
    public:
        virtual void onBecomeAccessoryBus(std::shared_ptr<IDevice> /*device*/) {}
        virtual void onRemoveAccessoryBus(std::shared_ptr<IDevice> /*device*/) {}
        virtual ~AttributeChange() = default;
    };

    // The manager is given as a shared_ptr here, but manager() hands it back only as a weak_ptr,
    // which callers must lock and which may have expired.
    virtual void init(std::shared_ptr<IDeviceManager> manager) = 0;
    virtual void close() = 0;
    virtual ~IIDevice() = default;
    virtual bool connected() = 0;
    virtual future<bool> connected_async() = 0;
    virtual bool is_unresponsive() = 0;
    virtual std::uint64_t transport_reserved() = 0;
    virtual void set_retry_policy(int max_retries, int unresponsive_threshold,
                                  unsigned interval_cap_s) = 0;
    virtual void set_response_timeout(int ms) = 0;
    virtual bool is_closed() = 0;
    virtual int connection_type() = 0;
    virtual int connection_kind() = 0;
    virtual int device_index() = 0;
    virtual std::shared_ptr<IReceiver> receiver() = 0;
    virtual future<std::shared_ptr<IReceiver>> receiver_async() = 0;
    virtual std::string hardware_id() = 0;
    virtual std::vector<std::string> paths() = 0;
    virtual future<std::vector<std::string>> paths_async() = 0;
    virtual int product_id() = 0;
    virtual std::string name() = 0;
    virtual future<std::string> name_async() = 0;
    virtual int software_id() = 0;
    virtual unsigned activity() = 0;
    virtual future<unsigned> activity_async() = 0;
    virtual bool set_configured(std::shared_ptr<IFeature> feature) = 0;
    virtual future<void> set_configured_async(std::shared_ptr<IFeature> feature) = 0;
    virtual bool has_configuration() = 0;
    virtual bool device_shutdown() = 0;
    virtual future<void> device_shutdown_async() = 0;
    // `what` is null for the full forget.
    virtual bool forget(const char* what) = 0;
    virtual future<void> forget_async(const char* what) = 0;
    virtual std::weak_ptr<IDeviceManager> manager() = 0;
    // The async lookups and their blocking counterparts below take the same int kind; there is no
    // blocking lookup by type.
    virtual future<std::shared_ptr<IFeature>> feature_by_id_async(unsigned feature_id,
                                                                  int kind) = 0;
    virtual future<std::shared_ptr<IFeature>> feature_by_index_async(unsigned feature_index,
                                                                     int kind) = 0;
    // Looked up by the feature's C++ type, so a caller passes typeid of the feature class.
    virtual future<std::shared_ptr<IFeature>> feature_by_type_async(const std::type_info& type,
                                                                    int kind) = 0;
    virtual future<unsigned> feature_count_async(int kind) = 0;
    virtual std::shared_ptr<IFeature> feature_by_id(unsigned feature_id, int kind) = 0;
    virtual std::shared_ptr<IFeature> feature_by_index(unsigned feature_index, int kind) = 0;
    virtual unsigned feature_count(int kind) = 0;
    virtual std::vector<std::shared_ptr<IFeature>> features() = 0;
    virtual future<std::vector<std::shared_ptr<IFeature>>> features_async() = 0;
    virtual std::vector<std::shared_ptr<IFeature>> known_features() = 0;
    // `options`: the kOption bits of device/interfaces/RequestOptions.hpp.
    virtual future<std::vector<Byte>> request_async(const std::vector<Byte>& request,
                                                    int cache_mode,
                                                    std::vector<std::uint32_t> match_positions,
                                                    RequestCheck check, int priority,
                                                    unsigned options) = 0;
    virtual future<void> send_async(const std::vector<Byte>& frame) = 0;
    virtual future<void> send_monitored_async(std::vector<Byte> frame, bool initialise_first) = 0;
    // The blocking request reports success as a bool and writes the answer into response; unlike
    // request_async it takes no check, priority or options.
    virtual bool request(const std::vector<Byte>& request, std::vector<Byte>& response,
                         int cache_mode, std::vector<std::uint32_t> match_positions) = 0;
    virtual void cancel_pending() = 0;
    virtual void* handle() = 0;
    virtual future<void*> handle_async() = 0;
    virtual void recheck_connection() = 0;
    virtual future<void> examine_configuration_async() = 0;
    virtual future<BleArcPairing::Info> ble_arc_pairing_info_async() = 0;
    virtual future<PairingInfo> pairing_info_async() = 0;
    // Receiver queries come as a general pair (is_receiver, has_receiver) and one is_/behind_ pair
    // for each of the three numbered kinds.
    virtual bool is_receiver() = 0;
    virtual bool has_receiver() = 0;
    virtual bool is_receiver_kind0() = 0;
    virtual bool behind_receiver_kind0() = 0;
    virtual bool is_receiver_kind1() = 0;
    virtual bool behind_receiver_kind1() = 0;
    virtual bool is_receiver_kind2() = 0;
    virtual bool behind_receiver_kind2() = 0;
    virtual int protocol() = 0;
    virtual std::shared_ptr<IAccessoryBus> become_accessory_bus() = 0;
    virtual void remove_accessory_bus() = 0;
    virtual std::shared_ptr<IAccessoryBus> accessory_bus() = 0;
    virtual std::shared_ptr<IReceiver> as_receiver() = 0;
    virtual void set_delay_connect(int kind, bool enabled) = 0;
    virtual bool delay_connect(int kind) = 0;
    virtual int parameter_capacity(int report_kind) = 0;
};

// Each event interface has its own Producer base, so listeners subscribe per interface;
// IJobQueueAccess is inherited virtually, so it forms a single shared base even when other
// interfaces of an implementation also derive from it.
class IDevice : public IIDevice,
                public Producer<IIDevice::Report>,
                public Producer<IIDevice::WriteReport>,
                public Producer<IIDevice::CommandMonitor>,
                public Producer<IIDevice::Connect>,
                public Producer<IIDevice::ConfigChange>,
                public Producer<IIDevice::AttributeChange>,
                public virtual IJobQueueAccess {
public:
    ~IDevice() override = default;
};

} // namespace portix
