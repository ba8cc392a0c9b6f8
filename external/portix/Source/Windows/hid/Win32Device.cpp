// Construction, identity and the subscription hooks of a HID collection.

#include "Windows/hid/Win32Device.hpp"

#include "Windows/hid/ProductTable.hpp"
#include "Windows/hid/Win32Bus.hpp"
#include "core/Bytes.hpp"
#include "core/make_ready_future.hpp"

namespace portix {
namespace {

constexpr std::int64_t kWriteErrorDelayMs = 10000;
// Without a bus (tests), the resting of write buffers as the bus would have it.
constexpr std::int64_t kCooldownUs = 60'000'000;
constexpr std::size_t kRestingBlockLimit = 10'000;

} // namespace

// Shares the bus's resting state for write buffers, so every device of one bus draws on the same
// pool; without a bus it makes a private one from the constants above.
Win32Device::Win32Device(std::shared_ptr<Win32Bus> bus, std::shared_ptr<IWin32System> system,
                         std::string path, DEVINST, int connection_type)
    : connection_type_(connection_type), bus_(bus), system_(std::move(system)),
      path_(std::move(path)), write_queue_("device write jobs", 0, 1, 1),
      overlapped_allocator_(bus ? bus->cooldown_state()
                                : std::make_shared<CooldownAllocatorSharedState>(
                                      nullptr, kCooldownUs, kRestingBlockLimit)) {
    // Stays null without a bus, so the error reporter then gets no clock.
    std::shared_ptr<TimerClock> clock;
    if (bus) {
        responder_enabled_ = bus->long_reports();
        set_job_queue(bus->job_queue());
        clock = bus->clock();
    }
    error_reporter_ = std::make_unique<WriteErrorReporter>(
        clock, kWriteErrorDelayMs,
        [this](unsigned power_count) {
            auto owner = bus_.lock();
            return owner && owner->power_change_count() == power_count && !removed_.load();
        },
        [this](std::uint32_t error) {
            // Dropped silently once the bus or its host is gone; the error shows as eight hex
            // digits, e.g. 31 becomes 0000001F.
            auto owner = bus_.lock();
            auto host = owner ? owner->device_host().lock() : nullptr;
            if (host) {
                host->sentry_event(
                    3, 2, pid_text() + " write error 0x" + format_hex_padded(error, 8), true);
            }
        });
}

// Empty once the bus has been released, since bus_ is held only weakly.
std::weak_ptr<IHardwareBus> Win32Device::bus() {
    return bus_.lock();
}

std::uint16_t Win32Device::product_id() {
    // The raw product_id_ stays as read; only this accessor maps it, while pid_text() prints the
    // raw one.
    return product_table::reported_product_id(product_id_);
}

future<std::string> Win32Device::name_async() {
    return make_ready_future(name_);
}

std::map<int, int> Win32Device::report_lengths() {
    return longest_report_;
}

std::string Win32Device::pid_text() const {
    return "Device pid 0x" + format_hex_padded(product_id_, 4);
}

// ---- subscriptions ----

void Win32Device::on_subscribe(IIHardwareDevice::Read*) {
    // Recorded first; the read thread starts here only when the device is already open.
    read_wanted_.store(true);
    if (open_.load()) {
        start_read_thread();
    }
}

void Win32Device::on_subscribe(IIHardwareDevice::Write*) {
    write_subscribed_.store(true);
}

void Win32Device::on_unsubscribe(IIHardwareDevice::Write*) {
    write_subscribed_.store(false);
}
} // namespace portix
