/*
 * Passes every device operation straight to the wrapped device and raises the wrapped device's
 * events again as the adapter's own. Subscriptions are lazy: each on_subscribe overload makes the
 * adapter itself listen to the matching event of the wrapped device through its weak executor.
 * Connect and disconnect events are rebuilt with the adapter's shared pointer in place of the
 * wrapped device. Reads, writes and traffic reads are handed to raise_read or the hardware_events
 * forwarders together with a label naming the event. Derived layers override write_async or a
 * handler and call raise_read or raise_fast_disconnect to emit what they rewrote.
 */
#include "transports/AdapterDevice.hpp"

#include "core/immediate_executor.hpp"
#include "device/HardwareEventForwarding.hpp"

#include <utility>

namespace portix {

// The weak executor is bound to this adapter, so the handlers it runs stop once the adapter is no
// longer owned. Every forwarder below dereferences wrapped_ without a check, so it must not be
// null.
AdapterDevice::AdapterDevice(std::shared_ptr<IHardwareDevice> wrapped)
    : wrapped_(std::move(wrapped)), weak_executor_(immediate_executor(), this) {}

AdapterDevice::~AdapterDevice() = default;

// From here to report_lengths each answer is the wrapped device's, unchanged. A derived layer that
// rewrites frames still reports the wrapped device's values, for example its max_report_length.
bool AdapterDevice::is_connected() {
    return wrapped_->is_connected();
}
bool AdapterDevice::open() {
    return wrapped_->open();
}
void AdapterDevice::close() {
    wrapped_->close();
}

// Report, flag and channel go down untouched; layers that reshape frames override this method.
future<void> AdapterDevice::write_async(std::vector<Byte> report, bool blocking,
                                        DeviceInterface channel) {
    return wrapped_->write_async(std::move(report), blocking, channel);
}

std::weak_ptr<IHardwareBus> AdapterDevice::bus() {
    return wrapped_->bus();
}
std::string AdapterDevice::id() {
    return wrapped_->id();
}
std::vector<std::string> AdapterDevice::paths() {
    return wrapped_->paths();
}
std::uint16_t AdapterDevice::product_id() {
    return wrapped_->product_id();
}
std::string AdapterDevice::name() {
    return wrapped_->name();
}
future<std::string> AdapterDevice::name_async() {
    return wrapped_->name_async();
}
unsigned AdapterDevice::activity() {
    return wrapped_->activity();
}
int AdapterDevice::connection_type() {
    return wrapped_->connection_type();
}
int AdapterDevice::device_index() {
    return wrapped_->device_index();
}
void AdapterDevice::prepare_request() {
    wrapped_->prepare_request();
}
unsigned AdapterDevice::write_timeout() {
    return wrapped_->write_timeout();
}
unsigned AdapterDevice::response_token() {
    return wrapped_->response_token();
}
void AdapterDevice::acknowledge_response(unsigned token) {
    wrapped_->acknowledge_response(token);
}
void* AdapterDevice::handle() {
    return wrapped_->handle();
}
bool AdapterDevice::is_present() {
    return wrapped_->is_present();
}
bool AdapterDevice::hardware_reset() {
    return wrapped_->hardware_reset();
}
std::string AdapterDevice::cache_id() {
    return wrapped_->cache_id();
}
unsigned AdapterDevice::report_kinds() {
    return wrapped_->report_kinds();
}
unsigned AdapterDevice::device_report_kinds() {
    return wrapped_->device_report_kinds();
}
unsigned AdapterDevice::max_report_length() {
    return wrapped_->max_report_length();
}
int AdapterDevice::protocol_family() {
    return wrapped_->protocol_family();
}
std::map<int, int> AdapterDevice::report_lengths() {
    return wrapped_->report_lengths();
}

// The subscriber argument is not used: the adapter subscribes itself, and the listener gets the
// event later through the adapter's own notify.
void AdapterDevice::on_subscribe(IIHardwareDevice::FastDisconnect*) {
    Subscriber<IIHardwareDevice::FastDisconnect>::subscribe(wrapped_,
                                                            weak_executor_.get_executor());
}

void AdapterDevice::on_subscribe(IIHardwareDevice::Connect*) {
    Subscriber<IIHardwareDevice::Connect>::subscribe(wrapped_, weak_executor_.get_executor());
}

void AdapterDevice::on_subscribe(IIHardwareDevice::Read*) {
    Subscriber<IIHardwareDevice::Read>::subscribe(wrapped_, weak_executor_.get_executor());
}

void AdapterDevice::on_subscribe(IIHardwareDevice::Write*) {
    Subscriber<IIHardwareDevice::Write>::subscribe(wrapped_, weak_executor_.get_executor());
}

// The wrapped device passed in is dropped, so listeners only ever see the top layer.
// shared_from_this needs the adapter to be owned by a shared pointer. The lambda captures self by
// value, which keeps the adapter alive for the whole notification.
void AdapterDevice::onConnect(std::shared_ptr<IHardwareDevice>) {
    std::shared_ptr<IHardwareDevice> self = shared_from_this();
    Producer<IIHardwareDevice::Connect>::notify(
        [self](IIHardwareDevice::Connect* s) { s->onConnect(self); },
        "AdapterDevice::Connect::onConnect");
}

// Same substitution as onConnect, so listeners see the adapter in both events.
void AdapterDevice::onDisconnect(std::shared_ptr<IHardwareDevice>) {
    std::shared_ptr<IHardwareDevice> self = shared_from_this();
    Producer<IIHardwareDevice::Connect>::notify(
        [self](IIHardwareDevice::Connect* s) { s->onDisconnect(self); },
        "AdapterDevice::Connect::onDisconnect");
}

// Goes through raise_fast_disconnect so that a layer overriding this handler can clear its own
// state first and still raise the event the same way.
void AdapterDevice::onFastDisconnect() {
    raise_fast_disconnect("AdapterDevice::FastDisconnect::onFastDisconnect");
}

// Passes the report up unchanged. Layers that rewrite reports override this handler and then call
// raise_read themselves.
void AdapterDevice::onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                           DeviceInterface channel) {
    raise_read(std::move(report), os_error, length, channel, "AdapterDevice::Read::onRead");
}

// Write outcomes are not rewritten at this level.
void AdapterDevice::onWrite(std::vector<Byte> report, ErrorCode code, unsigned os_error) {
    hardware_events::forward_write(*this, std::move(report), code, os_error,
                                   "AdapterDevice::Write::onWrite");
}

void AdapterDevice::onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned os_error) {
    hardware_events::forward_traffic_read(*this, std::move(report), code, os_error,
                                          "AdapterDevice::Write::onTrafficRead");
}

// Shared by this class and derived layers, so every re-raised read is forwarded the same way; the
// label names the notification.
void AdapterDevice::raise_read(std::vector<Byte> report, unsigned os_error, unsigned length,
                               DeviceInterface channel, const char* label) {
    hardware_events::forward_read(*this, std::move(report), os_error, length, channel, label);
}

// The lambda captures nothing, because a fast disconnect carries no data.
void AdapterDevice::raise_fast_disconnect(const char* label) {
    Producer<IIHardwareDevice::FastDisconnect>::notify(
        [](IIHardwareDevice::FastDisconnect* s) { s->onFastDisconnect(); }, label);
}

} // namespace portix
