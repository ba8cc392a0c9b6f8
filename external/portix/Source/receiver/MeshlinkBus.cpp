// The receiver bus: construction, the receiver's notification and SP bits,
// and the enumeration of the paired devices.

#include "receiver/MeshlinkBus.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"
#include "core/make_ready_future.hpp"
#include "device/interfaces/IDeviceManager.hpp"
#include "receiver/MeshlinkDevice.hpp"
#include "receiver/VXP10Command.hpp"

namespace portix {

namespace {

// Register 0x00, parameter byte 1: the receiver reports arrivals and other
// notifications while bit 0 is set; bit 3 is the SP bit.
constexpr Byte kNotificationRegister = 0x00;
constexpr Byte kNotificationBit = 0x01;
constexpr Byte kSpBit = 0x08;

} // namespace

std::shared_ptr<MeshlinkBus> MeshlinkBus::create(std::shared_ptr<IDeviceHost> host,
                                                 std::shared_ptr<IHardwareDevice> hardware,
                                                 int slot_count) {
    return std::make_shared<MeshlinkBus>(Private{}, std::move(host), std::move(hardware),
                                         slot_count);
}

// A slot_count of zero or below is clamped to 0 for both slots_ and slot_count_, so a count of -3
// gives an empty slot table and pairing_slot_count() returns 0. Continuations use queue_executor_,
// which runs on the host's job queue; inline_executor_ runs work at once on the calling thread.
MeshlinkBus::MeshlinkBus(Private, std::shared_ptr<IDeviceHost> host,
                         std::shared_ptr<IHardwareDevice> hardware, int slot_count)
    : Device(Private{}, host, std::move(hardware), false),
      slots_(static_cast<std::size_t>(slot_count > 0 ? slot_count : 0)),
      slot_count_(slot_count > 0 ? slot_count : 0), queue_executor_(host->job_queue(), this),
      inline_executor_(immediate_executor(), this) {}

MeshlinkBus::~MeshlinkBus() = default;

// The cast is valid only once the bus is owned by a shared_ptr, which create arranges through
// make_shared; the same holds for self_device.
std::shared_ptr<MeshlinkBus> MeshlinkBus::self() {
    return std::static_pointer_cast<MeshlinkBus>(shared_from_this());
}

std::shared_ptr<IDevice> MeshlinkBus::self_device() {
    return std::static_pointer_cast<IDevice>(shared_from_this());
}

// Non-null slots are copied in slot order while the lock is held, so callers never see a slot
// change halfway through the copy.
std::vector<std::shared_ptr<IHardwareDevice>> MeshlinkBus::paired_hardware_devices() {
    std::vector<std::shared_ptr<IHardwareDevice>> list;
    {
        std::lock_guard lock(slots_mutex_);
        for (const auto& device : slots_) {
            if (device) {
                list.push_back(device);
            }
        }
    }
    // An empty list also sets the last error to Success, so a caller can tell "no paired devices"
    // from an earlier failure.
    if (list.empty()) {
        set_last_error(ErrorCode::Success, nullptr, 0);
    }
    return list;
}

// Returns a copy taken under the lock, so it may run alongside set_enumerated.
shared_future<void> MeshlinkBus::enumerated() {
    std::lock_guard lock(enumeration_mutex_);
    return enumeration_;
}

void MeshlinkBus::set_enumerated(shared_future<void> enumeration) {
    std::lock_guard lock(enumeration_mutex_);
    enumeration_ = std::move(enumeration);
}

void MeshlinkBus::subscribe_to_overwrites() {
    // exchange both tests and sets the flag, so only the first of any number of callers
    // subscribes.
    if (subscribed_to_overwrites_.exchange(true)) {
        return;
    }
    // The bus subscribes to its own RegisterZeroOverwritten events, which are then delivered on
    // the job queue.
    Subscriber<IIReceiver::RegisterZeroOverwritten>::subscribe(
        std::shared_ptr<Producer<IIReceiver::RegisterZeroOverwritten>>(self()),
        queue_executor_.get_executor());
}

future<void> MeshlinkBus::enable_receiver_notifications() {
    // The flag is stored only after the write succeeds, because done.get() rethrows a failure. Two
    // calls made before the first write completes therefore both write.
    if (notifications_enabled_.load()) {
        return make_ready_future();
    }
    subscribe_to_overwrites();
    auto written = VXP10Command::short_register_bit_operation_async(
        self_device(), kNotificationRegister, 0x00, kNotificationBit, 0x00, 0x00, 0x00, 0x00);
    written.via(queue_executor_.get_executor());
    std::weak_ptr<Device> weak = weak_from_this();
    return written.then(
        [weak](future<void> done) {
            done.get();
            // If the bus is already gone, the flag is not stored and the future still completes
            // normally.
            if (auto bus = std::static_pointer_cast<MeshlinkBus>(weak.lock())) {
                bus->notifications_enabled_.store(true);
            }
        },
        "enable_receiver_notifications");
}

future<void> MeshlinkBus::set_sp_bit_async() {
    if (sp_bit_set_.load()) {
        return make_ready_future();
    }
    subscribe_to_overwrites();
    // The flag is set when the write is requested, not when it completes, so a register-zero
    // overwrite that arrives meanwhile already restores the SP bit.
    sp_bit_set_.store(true);
    return VXP10Command::short_register_bit_operation_async(self_device(), kNotificationRegister,
                                                            0x00, kSpBit, 0x00, 0x00, 0x00, 0x00);
}

future<void> MeshlinkBus::device_shutdown_async() {
    // exchange(false) tests and clears in one step, so only the first shutdown after
    // set_sp_bit_async sends a request. kSpBit goes in a different argument position than when it
    // was set.
    if (!sp_bit_set_.exchange(false)) {
        return make_ready_future();
    }
    return VXP10Command::short_register_bit_operation_async(self_device(), kNotificationRegister,
                                                            0x00, 0x00, 0x00, 0x00, kSpBit, 0x00);
}

void MeshlinkBus::onRegisterZeroOverwritten() {
    // Another writer may have cleared our bits; the bit operation writes only
    // when one is missing, so the echo of our own write ends the exchange.
    const Byte bits = sp_bit_set_.load() ? Byte(kNotificationBit | kSpBit) : kNotificationBit;
    VXP10Command::short_register_bit_operation_async(self_device(), kNotificationRegister, 0x00,
                                                     bits, 0x00, 0x00, 0x00, 0x00)
        .ignore();
}

void MeshlinkBus::on_subscribe(IIHardwareBus::PlugUnplug*) {
    // A new plug/unplug subscriber makes the bus turn notifications on, but only while the manager
    // is active.
    if (manager_active()) {
        enable_receiver_notifications().ignore();
    }
}

future<void> MeshlinkBus::enumerate_async() {
    if (!manager_active()) {
        return make_ready_future();
    }
    const executor queue = queue_executor_.get_executor();
    std::weak_ptr<Device> weak = weak_from_this();
    // Throwing bad_weak_ptr turns a destroyed bus into a failed future instead of a null
    // dereference.
    auto lock = [weak] {
        auto bus = std::static_pointer_cast<MeshlinkBus>(weak.lock());
        if (!bus) {
            throw std::bad_weak_ptr();
        }
        return bus;
    };
    auto enabled = enable_receiver_notifications();
    enabled.via(queue);
    auto first = enabled.then(
        [lock](future<void> done) {
            done.get();
            return lock()->enumerate_devices_attempt();
        },
        "enumerate devices 1");
    first.via(queue);
    // The second attempt forgets the notification flag, so enable_receiver_notifications writes
    // register 0x00 again before retrying.
    auto second = first.then(
        [lock](future<bool> attempt) -> future<bool> {
            if (attempt.get()) {
                return make_ready_future(true);
            }
            auto bus = lock();
            // Read register 0x00 again: the notification bit may have been lost.
            bus->notifications_enabled_.store(false);
            auto enabled_again = bus->enable_receiver_notifications();
            enabled_again.via(bus->queue_executor_.get_executor());
            return enabled_again.then(
                [lock](future<void> done) {
                    done.get();
                    return lock()->enumerate_devices_attempt();
                },
                "enumerate devices 3");
        },
        "enumerate devices 2");
    second.via(queue);
    // The third attempt retries without writing register 0x00 again.
    auto third = second.then(
        [lock](future<bool> attempt) -> future<bool> {
            if (attempt.get()) {
                return make_ready_future(true);
            }
            return lock()->enumerate_devices_attempt();
        },
        "enumerate devices 4");
    third.via(queue);
    // After three attempts the slots that were filled are what the bus has.
    return third.then([](future<bool> attempt) { attempt.get(); }, "enumerate devices 5");
}

// Each attempt reads the receiver's device count, clears the arrivals collected so far, and turns
// collecting on. It then writes connection state 1 so the receiver announces its paired devices,
// and compares the arrivals with the count once the write is answered.
future<bool> MeshlinkBus::enumerate_devices_attempt() {
    auto bus = self();
    auto state = VXP10Command::read_receiver_connection_state(bus);
    state.via(queue_executor_.get_executor());
    std::weak_ptr<Device> weak = weak_from_this();
    auto provoked = state.then(
        [weak](future<VXP10Command::ReceiverConnectionStateResponse> read) {
            const auto answer = read.get();
            auto locked = std::static_pointer_cast<MeshlinkBus>(weak.lock());
            if (!locked) {
                throw std::bad_weak_ptr();
            }
            locked->expected_arrivals_.store(answer.device_count);
            {
                std::lock_guard lock(locked->arrivals_mutex_);
                locked->arrivals_.clear();
            }
            locked->collecting_arrivals_.store(true);
            // The receiver announces every paired device again before it
            // answers this write.
            return VXP10Command::set_receiver_connection_state(locked, 1);
        },
        "enumerate_devices_attempt 1");
    provoked.via(queue_executor_.get_executor());
    return provoked.then(
        [weak](future<void> done) {
            auto locked = std::static_pointer_cast<MeshlinkBus>(weak.lock());
            if (!locked) {
                throw std::bad_weak_ptr();
            }
            return locked->check_arrival_count(std::move(done));
        },
        "enumerate_devices_attempt 2");
}

// Collecting stops before get(), so a failed write, which rethrows here, still leaves collecting
// off. Arrivals are map keys, so a slot announced twice counts once. For example, an expected
// count of 3 against 2 distinct keys sets MeshlinkFakeArrivalMismatch, reports to the manager if
// it still exists, and returns false. A match returns true and leaves the last error untouched.
bool MeshlinkBus::check_arrival_count(future<void> provoked) {
    collecting_arrivals_.store(false);
    provoked.get();
    std::size_t counted = 0;
    {
        std::lock_guard lock(arrivals_mutex_);
        counted = arrivals_.size();
    }
    if (counted == expected_arrivals_.load()) {
        return true;
    }
    set_last_error(ErrorCode::MeshlinkFakeArrivalMismatch,
                   "Meshlink device arrival unique count mismatch", 0);
    if (auto manager = this->manager().lock()) {
        manager->unreported_error("MeshlinkBus");
    }
    return false;
}

} // namespace portix
