/*
 * Presents the handles of one split physical device as a single device, keyed in members_ by each
 * handle's report kinds. Queries and open or close fan out over a copy of the members taken under
 * members_mutex_, while a write goes to one chosen handle. Four forwarding flags track listener
 * interest: subscribing here sets a flag and follows every handle, the last unsubscribe clears it,
 * and handles added later are followed by the same flags. Events from the handles come back
 * through the immediate executor and are re-raised to this device's listeners.
 */
#include "transports/CombinerDevice.hpp"

#include "core/LastError.hpp"
#include "core/immediate_executor.hpp"
#include "core/make_ready_future.hpp"
#include "device/HardwareEventForwarding.hpp"
#include "transports/CombinerBus.hpp"

#include <utility>

namespace portix {

namespace {

// Report-kind bits of a handle that carries the second and third channels.
constexpr unsigned secondary_channel_bit = 0x08;
constexpr unsigned tertiary_channel_bit = 0x10;

// A channel other than the two checked counts as carried by every handle; for example, kinds 0x18
// carry both checked channels, while 0x08 carries only the secondary one.
bool carries(unsigned handle_kinds, DeviceInterface channel) {
    switch (channel) {
    case DeviceInterface::Secondary:
        return (handle_kinds & secondary_channel_bit) != 0;
    case DeviceInterface::Tertiary:
        return (handle_kinds & tertiary_channel_bit) != 0;
    default:
        return true;
    }
}

} // namespace

// The id, product, name and full set of report kinds all come from the first handle; later handles
// only add to members_.
CombinerDevice::CombinerDevice(const std::shared_ptr<CombinerBus>& bus,
                               const std::shared_ptr<IHardwareDevice>& first)
    : combiner_bus_(bus), combined_id_(first->cache_id()), product_(first->product_id()),
      display_name_(first->name()), all_report_kinds_(first->device_report_kinds()),
      weak_executor_(immediate_executor(), this) {
    // The first handle is not followed here: no forwarding flag can be set yet, and on_subscribe
    // follows every member once one is.
    members_.emplace(first->report_kinds(), first);
    set_job_queue(bus->job_queue());
}

CombinerDevice::~CombinerDevice() = default;

// Returns a copy so callers can iterate and call into the handles without holding members_mutex_
// across those calls.
CombinerDevice::Members CombinerDevice::members() const {
    std::lock_guard lock(members_mutex_);
    return members_;
}

void CombinerDevice::follow(const std::shared_ptr<IHardwareDevice>& member) {
    const executor events = weak_executor_.get_executor();
    if (forward_read_) {
        Subscriber<IIHardwareDevice::Read>::subscribe(member, events);
    }
    if (forward_fast_disconnect_) {
        Subscriber<IIHardwareDevice::FastDisconnect>::subscribe(member, events);
    }
    if (forward_connect_) {
        Subscriber<IIHardwareDevice::Connect>::subscribe(member, events);
    }
    if (forward_write_) {
        Subscriber<IIHardwareDevice::Write>::subscribe(member, events);
    }
}

void CombinerDevice::unfollow(const std::shared_ptr<IHardwareDevice>& member) {
    Subscriber<IIHardwareDevice::Read>::unsubscribe(member);
    Subscriber<IIHardwareDevice::FastDisconnect>::unsubscribe(member);
    Subscriber<IIHardwareDevice::Connect>::unsubscribe(member);
    Subscriber<IIHardwareDevice::Write>::unsubscribe(member);
}

bool CombinerDevice::add_member(const std::shared_ptr<IHardwareDevice>& device) {
    const unsigned kinds = device->report_kinds();
    std::lock_guard lock(members_mutex_);
    // A second handle with the same report kinds is ignored and the first one kept; the result is
    // true either way.
    if (members_.count(kinds) == 0) {
        follow(device);
        members_.emplace(kinds, device);
    }
    return true;
}

bool CombinerDevice::remove_member(const std::shared_ptr<IHardwareDevice>& device) {
    // Matched by id rather than by pointer, so a different object for the same handle still
    // removes it.
    const std::string gone = device->id();
    std::shared_ptr<IHardwareDevice> removed;
    bool empty = false;
    {
        std::lock_guard lock(members_mutex_);
        for (auto it = members_.begin(); it != members_.end(); ++it) {
            if (it->second->id() == gone) {
                removed = it->second;
                members_.erase(it);
                break;
            }
        }
        empty = members_.empty();
    }
    // Unfollowing and closing happen after the lock is released.
    if (removed) {
        // An unplugged handle has nothing more to say through this device.
        unfollow(removed);
        removed->close();
    }
    return empty;
}

bool CombinerDevice::is_complete() {
    // Example: with all_report_kinds_ 0x19 and handles 0x01 and 0x18, the OR gives 0x19, which is
    // complete; with 0x01 alone it is incomplete. Bits outside all_report_kinds_ are masked off
    // and do not matter.
    unsigned carried = 0;
    for (const auto& [kinds, member] : members()) {
        carried |= kinds;
    }
    return (carried & all_report_kinds_) == all_report_kinds_;
}

bool CombinerDevice::is_connected() {
    // True only when every handle is connected; with no handles it is true.
    for (const auto& [kinds, member] : members()) {
        if (!member->is_connected()) {
            return false;
        }
    }
    return true;
}

bool CombinerDevice::open() {
    // Stops at the first handle that fails to open; handles opened before it stay open.
    for (const auto& [kinds, member] : members()) {
        if (!member->open()) {
            return false;
        }
    }
    return true;
}

void CombinerDevice::close() {
    for (const auto& [kinds, member] : members()) {
        member->close();
    }
}

future<void> CombinerDevice::write_async(std::vector<Byte> report, bool blocking,
                                         DeviceInterface channel) {
    // A blocking write opens every handle first and fails with the error that open left.
    if (blocking && !open()) {
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    // Handles are tried in ascending report kinds. For example, a 40-byte report on a channel
    // carried by handles of 32 and 64 bytes goes to the 64-byte one. The report is moved only into
    // the handle that takes it.
    for (const auto& [kinds, member] : members()) {
        if (carries(kinds, channel) && member->max_report_length() >= report.size()) {
            return member->write_async(std::move(report), blocking, channel);
        }
    }
    set_last_error_code(ErrorCode::WriteExceedsCollectionSize);
    return make_exceptional_future<void>(last_error_exception_ptr());
}

std::weak_ptr<IHardwareBus> CombinerDevice::bus() {
    // Empty once the bus is gone.
    return std::static_pointer_cast<IHardwareBus>(combiner_bus_.lock());
}

std::vector<std::string> CombinerDevice::paths() {
    std::vector<std::string> out;
    for (const auto& [kinds, member] : members()) {
        out.push_back(member->id());
    }
    return out;
}

future<std::string> CombinerDevice::name_async() {
    return make_ready_future(display_name_);
}

int CombinerDevice::connection_type() {
    const auto all = members();
    // Taken from the first handle in ascending report kinds; 0 when there are no handles.
    return all.empty() ? 0 : all.begin()->second->connection_type();
}

bool CombinerDevice::is_present() {
    bool present = true;
    for (const auto& [kinds, member] : members()) {
        // The member is asked before the && so every handle is queried even after one is found
        // absent.
        present = member->is_present() && present;
    }
    return present;
}

bool CombinerDevice::hardware_reset() {
    bool sent = false;
    for (const auto& [kinds, member] : members()) {
        // Every handle is reset; true when any of them sent a reset.
        sent = member->hardware_reset() || sent;
    }
    return sent;
}

int CombinerDevice::protocol_family() {
    const auto all = members();
    // 1 when there are no handles.
    return all.empty() ? 1 : all.begin()->second->protocol_family();
}

std::map<int, int> CombinerDevice::report_lengths() {
    std::map<int, int> lengths;
    // std::map::merge moves only keys not yet present, so for a shared report id the handle with
    // the lower report kinds keeps its length.
    for (const auto& [kinds, member] : members()) {
        // The earlier handle's length wins.
        lengths.merge(member->report_lengths());
    }
    return lengths;
}

void CombinerDevice::on_subscribe(IIHardwareDevice::Read*) {
    // The flag is set under the same lock add_member takes, so a handle added later is followed
    // the same way.
    std::lock_guard lock(members_mutex_);
    forward_read_ = true;
    // Each handle is followed for every flag now set, not only this one.
    for (const auto& [kinds, member] : members_) {
        follow(member);
    }
}

void CombinerDevice::on_subscribe(IIHardwareDevice::Write*) {
    std::lock_guard lock(members_mutex_);
    forward_write_ = true;
    for (const auto& [kinds, member] : members_) {
        follow(member);
    }
}

void CombinerDevice::on_subscribe(IIHardwareDevice::FastDisconnect*) {
    std::lock_guard lock(members_mutex_);
    forward_fast_disconnect_ = true;
    for (const auto& [kinds, member] : members_) {
        follow(member);
    }
}

void CombinerDevice::on_subscribe(IIHardwareDevice::Connect*) {
    std::lock_guard lock(members_mutex_);
    forward_connect_ = true;
    for (const auto& [kinds, member] : members_) {
        follow(member);
    }
}

void CombinerDevice::on_unsubscribe(IIHardwareDevice::Read*) {
    // Handles are unsubscribed only when this device's last listener of this kind has left.
    if (Producer<IIHardwareDevice::Read>::subscriber_count() != 0) {
        return;
    }
    std::lock_guard lock(members_mutex_);
    forward_read_ = false;
    for (const auto& [kinds, member] : members_) {
        Subscriber<IIHardwareDevice::Read>::unsubscribe(member);
    }
}

void CombinerDevice::on_unsubscribe(IIHardwareDevice::FastDisconnect*) {
    if (Producer<IIHardwareDevice::FastDisconnect>::subscriber_count() != 0) {
        return;
    }
    std::lock_guard lock(members_mutex_);
    forward_fast_disconnect_ = false;
    for (const auto& [kinds, member] : members_) {
        Subscriber<IIHardwareDevice::FastDisconnect>::unsubscribe(member);
    }
}

void CombinerDevice::on_unsubscribe(IIHardwareDevice::Connect*) {
    if (Producer<IIHardwareDevice::Connect>::subscriber_count() != 0) {
        return;
    }
    std::lock_guard lock(members_mutex_);
    forward_connect_ = false;
    for (const auto& [kinds, member] : members_) {
        Subscriber<IIHardwareDevice::Connect>::unsubscribe(member);
    }
}

void CombinerDevice::onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                            DeviceInterface channel) {
    hardware_events::forward_read(*this, std::move(report), os_error, length, channel,
                                  "CombinerDevice::Read::onRead");
}

void CombinerDevice::onWrite(std::vector<Byte> report, ErrorCode code, unsigned os_error) {
    hardware_events::forward_write(*this, std::move(report), code, os_error,
                                   "CombinerDevice::Write::onWrite");
}

void CombinerDevice::onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned os_error) {
    hardware_events::forward_traffic_read(*this, std::move(report), code, os_error,
                                          "CombinerDevice::Write::onTrafficRead");
}

void CombinerDevice::onFastDisconnect() {
    Producer<IIHardwareDevice::FastDisconnect>::notify(
        [](IIHardwareDevice::FastDisconnect* s) { s->onFastDisconnect(); },
        "CombinerDevice::FastDisconnect::onFastDisconnect");
}

void CombinerDevice::onConnect(std::shared_ptr<IHardwareDevice> device) {
    // Connected only once every handle is.
    for (const auto& [kinds, member] : members()) {
        if (member != device && !member->is_connected()) {
            return;
        }
    }
    // Listeners get this combined device, not the handle.
    std::shared_ptr<IHardwareDevice> self = shared_from_this();
    Producer<IIHardwareDevice::Connect>::notify(
        [self](IIHardwareDevice::Connect* s) { s->onConnect(self); },
        "CombinerDevice::Connect::onConnect");
}

void CombinerDevice::onDisconnect(std::shared_ptr<IHardwareDevice>) {
    // A disconnect of any one handle is reported as the whole device disconnecting.
    std::shared_ptr<IHardwareDevice> self = shared_from_this();
    Producer<IIHardwareDevice::Connect>::notify(
        [self](IIHardwareDevice::Connect* s) { s->onDisconnect(self); },
        "CombinerDevice::Connect::onDisconnect");
}

} // namespace portix
