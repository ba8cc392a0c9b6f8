// Lazy start-up, assembly and connection of the bus stack, re-connection,
// retry of failed bus enumerations and the orderly shut-down.

#include "Windows/manager/DeviceManager.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "core/immediate_executor.hpp"
#include "transports/CombinerBus.hpp"
#include "transports/PairingBus.hpp"

#include <exception>

namespace portix {

namespace {

// The stack's top: the remembered Bluetooth pairings over everything below.
std::shared_ptr<IHardwareBus> wrap_in_pairing_bus(const std::shared_ptr<DeviceManager>& manager,
                                                  std::shared_ptr<IHardwareBus> bus) {
    // The pairing bus takes the manager and the whole stack below it.
    return std::make_shared<PairingBus>(manager, std::move(bus));
}

} // namespace

// ---- lazy start ----

void DeviceManager::on_subscribe(IIDeviceManager::ArrivalRemoval* /*subscriber*/) {
    // Each subscription requests the lazy start on the queue. The subscriber gets no result;
    // PortixException and executor_error failures are only recorded as the last error and reported
    // as unreported.
    weak_queue()
        .async(
            [this] {
                auto started =
                    weak_queue().async([this] { return lazy_init(); }, "DevMgr lazyInit 1");
                started.via(weak_queue());
                started
                    .then(
                        [this](future<void> outcome) {
                            try {
                                outcome.get();
                            } catch (const PortixException& e) {
                                set_last_error_from_exception(e);
                                unreported_error("on_subscribe");
                            } catch (const executor_error& e) {
                                set_last_error_from_executor_error(e);
                                unreported_error("on_subscribe");
                            }
                        },
                        "DevMgr on_subscribe extract")
                    .ignore();
            },
            "DevMgr on_subscribe lazyInit")
        .ignore();
}

future<void> DeviceManager::lazy_init() {
    // While a connection is running, every further caller waits on that same one. For example, two
    // devices_async calls made before the first connect finishes share it.
    if (connecting_.valid()) {
        shared_future<void> running = connecting_;
        running.via(immediate_executor());
        return running.then([](future<void> outcome) { outcome.get(); }, "DevMgr lazyInit 2");
    }
    if (connected_) {
        return make_ready_future();
    }
    // A failed start leaves nothing behind: the next one starts with a new timer.
    if (retry_timer_) {
        Subscriber<IITimer::TimerEvent>::unsubscribe(retry_timer_);
    }
    retry_timer_ = make_retry_timer();
    Subscriber<IITimer::TimerEvent>::subscribe(retry_timer_, weak_queue());
    return connectToHardwareBussesSerialized();
}

future<void> DeviceManager::connectToHardwareBussesSerialized() {
    auto connection = connectToHardwareBussesWithRepeat();
    connection.via(weak_queue());
    // connected_ is set only when the whole connection, including any repeats, succeeds.
    shared_future<void> running = connection
                                      .then(
                                          [this](future<void> outcome) {
                                              outcome.get();
                                              connected_ = true;
                                          },
                                          "DevMgr connectToHardwareBussesSerialized 1")
                                      .share();
    // connecting_ marks the running connection for lazy_init and reconnect_buses until the
    // continuation below clears it.
    connecting_ = running;
    running.via(immediate_executor()).with_weakref(weak_from_this());
    return running.then(
        [this](future<void> outcome) {
            // connecting_ is cleared before get(), so a failed connection also clears it and the
            // next lazy_init starts afresh.
            connecting_ = shared_future<void>();
            outcome.get();
        },
        "DevMgr connectToHardwareBussesSerialized 2");
}

future<void> DeviceManager::connectToHardwareBussesWithRepeat() {
    // The flag is cleared before each attempt, so only a request made during this attempt causes a
    // repeat.
    reconnect_requested_ = false;
    future<void> connection;
    try {
        connection = connectToHardwareBusses();
    } catch (...) {
        // A synchronous throw is turned into a failed future, so every failure reaches callers the
        // same way.
        connection = make_exceptional_future<void>(std::current_exception());
    }
    connection.via(weak_queue());
    return connection.then(
        [this](future<void> outcome) -> future<void> {
            outcome.get();
            // After a successful attempt, a reconnect requested meanwhile tears down the buses and
            // connects again; this continues until an attempt completes with no request. A failure
            // stops at get() and is not repeated.
            if (!reconnect_requested_) {
                return make_ready_future();
            }
            disconnect_buses();
            return connectToHardwareBussesWithRepeat();
        },
        "DevMgr connectToHardwareBussesWithRepeat");
}

future<void> DeviceManager::connectToHardwareBusses() {
    auto self = shared_from_this();
    std::shared_ptr<IHardwareBus> bus = make_system_bus(self);
    // layers collects every bus of the stack. For example, a system bus that needs combining and
    // has Bluetooth buses gives layers {system, combiner, pairing}, recorded under the pairing
    // bus.
    BusSet layers{bus};
    if (bus->needs_combining()) {
        bus = std::make_shared<CombinerBus>(self, bus);
        layers.insert(bus);
    }
    if (!bus->bluetooth_buses().empty()) {
        bus = wrap_in_pairing_bus(self, bus);
        layers.insert(bus);
    }
    // Devices passed through a wrapper keep the bus below as theirs; all of
    // them leave when the top bus is disconnected.
    stack_layers_[bus] = layers;
    auto added = add_bus(bus);
    added.via(weak_queue());
    return added.then(
        [this, bus](future<void> outcome) {
            // A failed enumeration of the top bus is ignored here: the bus is still marked
            // connected and the Bluetooth LE buses are still added.
            outcome.ignore();
            connected_buses_.insert(bus);
            future<void> chain = make_ready_future();
            for (const auto& ble : bus->ble_buses()) {
                chain.via(weak_queue());
                // The Bluetooth LE buses are added one at a time, each after the previous add has
                // finished, and their failures are ignored as well.
                chain = chain.then(
                    [this, ble](future<void> previous) {
                        previous.ignore();
                        auto ble_added = add_bus(ble);
                        ble_added.via(weak_queue());
                        return ble_added.then(
                            [this, ble](future<void> ble_outcome) {
                                ble_outcome.ignore();
                                connected_buses_.insert(ble);
                            },
                            "connectToHardwareBusses 3");
                    },
                    "connectToHardwareBusses 2");
            }
            return chain;
        },
        "connectToHardwareBusses 1");
}

future<void> DeviceManager::add_bus(std::shared_ptr<IHardwareBus> bus) {
    // The subscription comes before enumeration, so plug events raised during enumeration are
    // heard.
    Subscriber<IIHardwareBus::PlugUnplug>::subscribe(bus, weak_queue());
    auto enumerated = bus->enumerate_async();
    enumerated.via(weak_queue());
    return enumerated.then(
        [this, bus](future<void> outcome) {
            outcome.get();
            // A listing failure is told by the last error: start from a clear one.
            set_last_error(ErrorCode::Success, nullptr, 0);
            const auto list = bus->devices();
            // A failure counts only when the list is empty and the last error is set; a non-empty
            // list with an error set is still plugged.
            if (list.empty() && last_error_status().effective_code() != ErrorCode::Success) {
                std::rethrow_exception(last_error_exception_ptr());
            }
            enumerated_buses_.insert(bus);
            future<void> chain = make_ready_future();
            for (const auto& hardware : list) {
                chain.via(weak_queue());
                chain = chain.then(
                    [this, hardware](future<void> previous) {
                        // previous.ignore() keeps one device's failure from stopping the plugging
                        // of the rest.
                        previous.ignore();
                        return plug_device(hardware);
                    },
                    "DevMgr add_bus 2");
            }
            chain.via(weak_queue());
            return chain.then(
                [this, bus](future<void> previous) {
                    previous.ignore();
                    // The persistence directory is set on the bus only after all of its devices
                    // have been plugged.
                    bus->set_persist(persist_dir_);
                },
                "DevMgr add_bus 3");
        },
        "DevMgr add_bus 1");
}

void DeviceManager::disconnect_buses() {
    // remove_devices runs before stack_layers_ is erased, because on_bus needs the layers to find
    // the devices of lower layers.
    for (const auto& bus : BusSet(connected_buses_)) {
        remove_devices(bus);
        Subscriber<IIHardwareBus::PlugUnplug>::unsubscribe(bus);
        stack_layers_.erase(bus);
    }
    connected_buses_.clear();
}

future<void> DeviceManager::reconnect_buses() {
    // This returns once the running connection, including the repeat it now makes, completes; its
    // exceptions are ignored.
    if (connecting_.valid()) {
        // The running connection starts again when it completes; a second
        // one beside it would tear down what the first is building.
        reconnect_requested_ = true;
        shared_future<void> running = connecting_;
        running.via(immediate_executor());
        return running.then([](future<void> outcome) { outcome.ignore(); }, "ignore exceptions");
    }
    // A manager that has never connected has nothing to rebuild.
    if (!connected_) {
        return make_ready_future();
    }
    disconnect_buses();
    auto connection = connectToHardwareBussesSerialized();
    connection.via(immediate_executor());
    return connection.then([](future<void> outcome) { outcome.ignore(); }, "ignore exceptions");
}

// ---- retry of bus enumerations ----

void DeviceManager::enter_retry(const std::shared_ptr<IHardwareBus>& bus) {
    retry_buses_.insert(bus);
    // retry_count_ of 0 means no pass is pending, and the first failure arms the first delay. A
    // failure while a pass is pending only resets the count to 1, so the next failed pass starts
    // the back-off again.
    if (retry_count_ == 0) {
        retry_count_ = 1;
        arm_retry_timer(0);
    } else {
        retry_count_ = 1;
    }
}

void DeviceManager::arm_retry_timer(unsigned failed_passes) {
    if (!retry_timer_) {
        retry_timer_ = make_retry_timer();
        Subscriber<IITimer::TimerEvent>::subscribe(retry_timer_, weak_queue());
    }
    // The delay doubles with each failed pass: 2000 for 0, 4000 for 1, 8000 for 2.
    retry_timer_->start(static_cast<int>(2000u << failed_passes));
}

void DeviceManager::onTimerEvent(int id) {
    if (id == kRetryTimer) {
        run_retry_pass();
    }
}

void DeviceManager::run_retry_pass() {
    // The pass works on a snapshot; buses added to retry_buses_ meanwhile wait for
    // finish_retry_pass.
    const BusSet buses = retry_buses_;
    // The shared flag lets every bus's continuation report failure to the final step.
    auto every_bus_succeeded = std::make_shared<bool>(true);
    future<void> chain = make_ready_future();
    for (const auto& bus : buses) {
        chain.via(weak_queue());
        chain = chain.then(
            [this, bus, every_bus_succeeded](future<void> previous) {
                previous.ignore();
                auto added = add_bus(bus);
                added.via(weak_queue());
                return added.then(
                    [this, bus, every_bus_succeeded](future<void> outcome) {
                        try {
                            outcome.get();
                            // Only a bus that enumerates successfully leaves the retry set; one
                            // that fails stays for the next pass.
                            retry_buses_.erase(bus);
                        } catch (const std::exception&) {
                            *every_bus_succeeded = false;
                        }
                    },
                    "DevMgr onTimer 2");
            },
            "DevMgr onTimer 1");
    }
    chain.via(weak_queue());
    chain
        .then(
            [this, every_bus_succeeded](future<void> outcome) {
                outcome.ignore();
                finish_retry_pass(*every_bus_succeeded);
            },
            "set timer for addbus retry")
        .ignore();
}

void DeviceManager::finish_retry_pass(bool every_bus_succeeded) {
    if (every_bus_succeeded) {
        retry_count_ = 0;
        if (!retry_buses_.empty()) {
            // Buses that failed while the pass ran wait like a first failure.
            retry_count_ = 1;
            arm_retry_timer(0);
        }
        return;
    }
    // For example, after a first failure (count 1, delay 2000) a failed pass gives count 2 and
    // failed_passes 1, so the delay is 4000. Once failed_passes reaches kMaxRetryPasses, the error
    // is reported and all retry state is dropped.
    ++retry_count_;
    const unsigned failed_passes = retry_count_ - 1;
    if (failed_passes < kMaxRetryPasses) {
        arm_retry_timer(failed_passes);
        return;
    }
    set_last_error(ErrorCode::MeshlinkMaxRetryAttempts,
                   "Meshlink device enumeration failed after max retry attempts", 0);
    unreported_error("MeshlinkBus");
    retry_count_ = 0;
    retry_buses_.clear();
    unreported_error("DeviceManager::add_bus_async retry failed all attempts");
}

// ---- shut-down ----

future<void> DeviceManager::manager_shutdown_async() {
    return weak_queue().async(
        [this] {
            future<void> chain = make_ready_future();
            // Every device's shutdown starts in this loop, and the chain then waits for each in
            // turn.
            for (const auto& [hardware, entry] : device_map_) {
                // Every device starts shutting down now; they are waited for in turn.
                future<void> device_done = entry.device->device_shutdown_async();
                chain.via(immediate_executor());
                chain = chain.then(
                    [device_done](future<void> previous) mutable {
                        // Ignoring earlier results keeps one failure from skipping the waits that
                        // follow, so only the last device's failure reaches the returned future;
                        // an empty map gives a ready future.
                        previous.ignore();
                        return std::move(device_done);
                    },
                    "wait for shutdown");
            }
            chain.via(immediate_executor());
            return chain.then([](future<void> outcome) { outcome.get(); },
                              "manager_shutdown_completing");
        },
        "manager_shutdown_async");
}

} // namespace portix
