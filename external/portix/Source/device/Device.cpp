// Construction, set-up and closing of a device.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"
#include "device/DeviceRequest.hpp"
#include "features/framework/Feature.hpp"

#include <cstdlib>

namespace portix {

// Construction goes through the Private tag, so only create and derived classes can build a
// device. It must be owned by a shared_ptr, because post_job and the executors rely on
// weak_from_this.
std::shared_ptr<Device> Device::create(std::shared_ptr<IDeviceHost> host,
                                       std::shared_ptr<IHardwareDevice> transport,
                                       bool omitted_from_whitelist) {
    return std::make_shared<Device>(Private{}, std::move(host), std::move(transport),
                                    omitted_from_whitelist);
}

// Members initialise in declaration order, not in list order. The parts (software_id_ through
// transmitter_) are declared before host_ and transport_, so they read the parameters before these
// are moved from. Members such as connection_type_ and delay_connect_ come later and read host_
// and transport_ instead. transmitter_ gets 4 when FragmentWindow is set, otherwise 1.
Device::Device(Private, std::shared_ptr<IDeviceHost> host,
               std::shared_ptr<IHardwareDevice> transport, bool omitted_from_whitelist)
    : software_id_(host->software_id()), retry_(transport->protocol_family()),
      cache_(std::uint32_t(transport->product_id()), transport->id(),
             host->config_value(ConfigItem::ProductResponseCache)),
      channel_(std::make_shared<RequestChannel>()),
      transmitter_(*this, transport, *channel_,
                   host->config_value(ConfigItem::FragmentWindow) ? 4u : 1u,
                   tracks_late_responses(*host, *transport)),
      host_(std::move(host)), transport_(std::move(transport)),
      connection_type_(transport_->connection_type()), device_index_(transport_->device_index()),
      hardware_id_(transport_->id()), product_id_(transport_->product_id()),
      protocol_family_(transport_->protocol_family()),
      configuration_handling_(host_->config_value(ConfigItem::ConfigurationCookie)),
      omitted_from_whitelist_(omitted_from_whitelist), delay_connect_(this, host_->timer_clock()),
      device_executor_(host_->job_queue(), this), immediate_(immediate_executor(), this) {
    set_job_queue(host_->job_queue());
}

bool Device::tracks_late_responses(IDeviceHost& host, IHardwareDevice& transport) {
    // Only connection type 1 with ReceiverReportQuirk set can be affected; every other case
    // returns false without looking at the bus.
    if (transport.connection_type() != 1 || !host.config_value(ConfigItem::ReceiverReportQuirk)) {
        return false;
    }
    // The receiver is the transport's bus; one receiver model delivers late
    // responses, which the retry loop must then tolerate.
    auto bus = std::dynamic_pointer_cast<IDevice>(transport.bus().lock());
    // A bus that is gone, or that is not an IDevice, counts as not delivering late responses.
    return bus && bus->product_id() == kBufferingReceiverProductId;
}

Device::~Device() {
    // This close runs only if nobody closed the device earlier; close's own first-call check
    // guards it as well.
    if (!closed_.load()) {
        close();
    }
    // The cache file is written even after a close, which has already written it once.
    write_cache_file();
}

executor Device::device_executor() const {
    return device_executor_.get_executor();
}

executor Device::device_immediate_executor() const {
    return immediate_.get_executor();
}

future<void> Device::post_job(void (Device::*job)(), const char* name) {
    // The job holds only a weak pointer, so a queued job whose device is gone does nothing and the
    // queue does not keep the device alive.
    std::weak_ptr<Device> weak = weak_from_this();
    return device_executor().async(
        [weak, job] {
            if (auto device = weak.lock()) {
                ((*device).*job)();
            }
        },
        name);
}

void Device::init(std::shared_ptr<IDeviceManager> manager) {
    manager_ = manager;
    // A receiver-paired or accessory device writes through its parent device,
    // and a receiver's transport carries the frames of the devices behind it.
    sole_user_of_transport_.store(connection_type_ != 1 && connection_type_ != 5 && !is_receiver());
    Subscriber<IIDeviceHost::ActiveChanged>::subscribe(host_, device_executor());
    active_.store(host_->active());
    // There are four timers, ids 0..3 matching kDeactivationTimer through kUnresponsiveTimer.
    // Their events arrive on the device executor.
    for (int id = 0; id < 4; ++id) {
        timers_[std::size_t(id)] = host_->create_timer(id);
        Subscriber<IITimer::TimerEvent>::subscribe(timers_[std::size_t(id)], device_executor());
    }
    // Delayed connects are delivered on the same executor as the other connection jobs.
    delay_connect_.set_executor(device_executor());
}

void Device::set_delay_connect(int kind, bool enabled) {
    // Only kind 0 exists; other kinds are ignored, and delay_connect reports false for them.
    if (kind == 0) {
        delay_connect_.set_enabled(enabled);
    }
}

void Device::subscribe_reports() {
    // exchange makes the subscription happen once, until close clears the flag.
    if (reports_subscribed_.exchange(true)) {
        return;
    }
    // A device omitted from the whitelist never subscribes to reads, although the flag is still
    // set.
    if (!omitted_from_whitelist_) {
        Subscriber<IIHardwareDevice::Read>::subscribe(transport_, device_immediate_executor());
    }
}

void Device::start_connecting() {
    initDevice();
}

bool Device::initDevice() {
    // set_up_ makes the set-up run once until close resets it; later calls just report true.
    if (set_up_) {
        return true;
    }
    Subscriber<IIHardwareDevice::Connect>::subscribe(transport_, device_executor());
    Subscriber<IIHardwareDevice::FastDisconnect>::subscribe(transport_,
                                                            device_immediate_executor());
    if (auto bus = transport_->bus().lock()) {
        Subscriber<IIHardwareBus::PlugUnplug>::subscribe(bus, device_executor());
    }
    const bool transport_connected = transport_->is_connected();
    // For connection type 0 the transport's state is tracked in usb_connected_, and reports are
    // subscribed even while the transport is down.
    if (connection_type_ == 0) {
        usb_tracking_.store(true);
        usb_connected_.store(transport_connected);
    }
    if (transport_connected || connection_type_ == 0) {
        subscribe_reports();
    }
    // A held-back connect comes later, through the connect handler.
    const bool held_back = transport_connected && active_.load() && delay_connect_.on_init_device();
    connected_ = transport_connected && active_.load() && !held_back;
    // transport_down_ is set here but never cleared in this file.
    if (!transport_connected) {
        transport_down_.store(true);
        connected_ = false;
    }
    set_up_ = true;
    // Once this device is set up, each living companion is asked for its state, which runs its own
    // set-up; the results are ignored.
    for (const auto& weak : companions_) {
        if (auto companion = weak.lock()) {
            companion->connected_async().ignore();
        }
    }
    return !held_back;
}

bool Device::connected() {
    // Blocks until the query finishes; a library failure becomes the thread's last error and
    // returns false.
    return sync_get(connected_async());
}

future<bool> Device::connected_async() {
    return device_executor().async(
        [this] {
            initDevice();
            // Only the first query publishes what it finds; after that, published_state_ is left
            // to the connection handlers.
            if (published_state_ == ConnectionState::Unpublished) {
                published_state_ =
                    connected_ ? ConnectionState::Connected : ConnectionState::Disconnected;
            }
            return connected_;
        },
        "Dev connected");
}

void Device::shutdown_features() {
    // exchange makes the feature shut-down run once for the device's lifetime.
    if (features_shut_down_.exchange(true)) {
        return;
    }
    for (const auto& feature : feature_table_.all_features()) {
        if (auto f = std::dynamic_pointer_cast<Feature>(feature)) {
            f->dispatch_shutdown();
        }
    }
}

void Device::close() {
    // Only the first call closes: a second one, from another thread or from the
    // write thread itself, would join the write thread a second time.
    if (close_started_.exchange(true)) {
        return;
    }
    // Features are shut down before the queue, subscriptions and transport are taken down.
    shutdown_features();
    closed_.store(true);
    channel_->queue().close();
    Subscriber<IIHardwareDevice::Connect>::unsubscribe(transport_);
    Subscriber<IIHardwareDevice::FastDisconnect>::unsubscribe(transport_);
    Subscriber<IIHardwareDevice::Read>::unsubscribe(transport_);
    reports_subscribed_.store(false);
    set_up_ = false;
    Subscriber<IIDeviceHost::ActiveChanged>::unsubscribe(host_);

    // The fast-disconnect handling is run directly, since its subscription was just removed.
    fast_disconnect_handler();

    channel_->stop();
    // The thread is joined after the channel stops; close_started_ ensures this join happens once.
    write_thread_.finish();

    transport_->close();

    // What is still queued after the transport closes is finished here. Waiting requests get
    // DeviceRemoved and superseded ones RequestCancelled, each through finish_request.
    auto drained = channel_->queue().drain();
    for (auto& request : drained.waiting) {
        request->set_status(ErrorCode::DeviceRemoved);
        finish_request(request);
    }
    for (auto& request : drained.superseded) {
        request->set_status(ErrorCode::RequestCancelled);
        finish_request(request);
    }
    write_cache_file();
    // Their events would run the connection sequence of a removed device; one
    // already posted is ignored (connect_handler, onTimerEvent). Stopped last:
    // the write thread, until joined, may arm one as its transmission ends.
    for (const auto& timer : timers_) {
        if (timer) {
            timer->stop();
        }
    }
}

std::uint64_t Device::transport_reserved() {
    // The transport's reserved pointer is returned as its integer value, widened to 64 bits.
    return reinterpret_cast<std::uintptr_t>(transport_->reserved());
}

void Device::set_retry_policy(int max_retries, int unresponsive_threshold,
                              unsigned interval_cap_s) {
    retry_.set(max_retries, unresponsive_threshold, interval_cap_s);
}

// With a=1 and b=6, rand() % 6 gives 0..5, so the result is 1..6 inclusive. b must not be below a,
// or the modulus becomes zero or negative.
int Device::random_between(int a, int b) {
    return a + std::rand() % (b - a + 1);
}

// Blocks until the asynchronous shut-down ends; a library failure becomes the thread's last error
// and returns false.
bool Device::device_shutdown() {
    return sync_get(device_shutdown_async());
}

} // namespace portix
