/*
 * Connects a simulated VXP device to the host side, with every write, reply and unsolicited report
 * handled on one worker thread. write_async records the frame, takes any injected fault, and
 * schedules run_write; run_write feeds the peer and delivers its replies as Read notifications,
 * immediately or as later work items. All work goes through schedule() into a Core queue ordered
 * by due time, then by scheduling order, which thread_main runs one item at a time with the Core
 * lock released. Test settings sit under state_mutex_ and the queue under core_->mutex. The
 * transport must be owned by a shared_ptr, because schedule and raise_connect take weak_from_this
 * and shared_from_this.
 */
#include "tests/sim/SimulatedTransport.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/make_ready_future.hpp"

#include <algorithm>

namespace ffbtest {

std::shared_ptr<SimulatedTransport>
SimulatedTransport::create(std::shared_ptr<SimulatedVxpDevice> peer, Options options) {
    auto transport = std::make_shared<SimulatedTransport>(peer, std::move(options));
    // A weak pointer keeps the peer's listener from holding the transport alive; once the
    // transport is gone the listener does nothing.
    std::weak_ptr<SimulatedTransport> weak = transport;
    peer->set_unsolicited_listener([weak] {
        if (auto self = weak.lock()) {
            // Draining happens on the transport thread, so unsolicited reports are queued in the
            // same order as replies.
            self->schedule({}, [](SimulatedTransport& t) { t.drain_unsolicited(); });
        }
    });
    return transport;
}

SimulatedTransport::SimulatedTransport(std::shared_ptr<SimulatedVxpDevice> peer, Options options)
    : peer_(std::move(peer)), options_(std::move(options)), bus_(options_.bus),
      report_lengths_(options_.report_lengths) {
    // The thread receives only the shared Core, so its loop stays valid even if the transport is
    // destroyed while one of its work items runs.
    thread_ = std::thread(thread_main, core_);
}

SimulatedTransport::~SimulatedTransport() {
    // The listener is cleared first so the peer stops scheduling work on a transport that is being
    // destroyed.
    peer_->set_unsolicited_listener({});
    {
        std::lock_guard lock(core_->mutex);
        core_->stop = true;
    }
    core_->condition.notify_all();
    // The last owner can be released inside a work item on the transport thread itself, and a
    // thread cannot join itself. Detaching lets the loop see stop and return, touching only core.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

bool SimulatedTransport::open() {
    // The count rises on failed opens too.
    ++open_count_;
    if (!open_ok_.load()) {
        // A failure is reported through the last error code, not an exception.
        portix::set_last_error_code(portix::ErrorCode::CannotOpenHandleToDevice);
        return false;
    }
    return true;
}

portix::future<std::string> SimulatedTransport::name_async() {
    return portix::make_ready_future(std::string(options_.name));
}

bool SimulatedTransport::hardware_reset() {
    ++hardware_reset_count_;
    return hardware_reset_result_.load();
}

std::map<int, int> SimulatedTransport::report_lengths() {
    std::lock_guard lock(state_mutex_);
    return report_lengths_;
}

void SimulatedTransport::set_report_lengths(std::map<int, int> lengths) {
    std::lock_guard lock(state_mutex_);
    report_lengths_ = std::move(lengths);
}

void SimulatedTransport::inject_write_failure(portix::ErrorCode code, int times,
                                              unsigned os_error) {
    std::lock_guard lock(state_mutex_);
    write_faults_.push_back({code, os_error, times});
}

void SimulatedTransport::set_reply_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(state_mutex_);
    reply_delay_ = delay;
}

void SimulatedTransport::set_before_reply(std::function<std::vector<Bytes>(const Bytes&)> hook) {
    std::lock_guard lock(state_mutex_);
    before_reply_ = std::move(hook);
}

std::vector<Bytes> SimulatedTransport::written() const {
    std::lock_guard lock(state_mutex_);
    return written_;
}

void SimulatedTransport::clear_written() {
    std::lock_guard lock(state_mutex_);
    written_.clear();
}

portix::future<void> SimulatedTransport::write_async(std::vector<portix::Byte> report, bool,
                                                     portix::DeviceInterface channel) {
    auto done = std::make_shared<portix::promise<void>>();
    auto result = done->get_future();
    std::optional<WriteFault> fault;
    {
        std::lock_guard lock(state_mutex_);
        // Every write is recorded, including those that will fail.
        written_.push_back(report);
        if (!write_faults_.empty()) {
            fault = write_faults_.front();
            // Each write uses up one fault: times = 2 fails two writes, and times = 0 still fails
            // one, since the count drops to -1 and is then removed.
            if (--write_faults_.front().remaining <= 0) {
                write_faults_.pop_front();
            }
        }
    }
    // Everything else happens on the transport thread, as with a real device.
    schedule(options_.frame_latency,
             [done, report = std::move(report), channel, fault](SimulatedTransport& t) {
                 t.run_write(done, report, channel, fault);
             });
    return result;
}

void SimulatedTransport::run_write(const std::shared_ptr<portix::promise<void>>& done,
                                   const Bytes& report, portix::DeviceInterface channel,
                                   const std::optional<WriteFault>& fault) {
    {
        // A failed write rejects the future and still reaches Write subscribers with its code, but
        // the peer never sees the frame.
        if (fault) {
            done->set_exception(std::make_exception_ptr(
                portix::PortixException(fault->code, nullptr, fault->os_error, {})));
            Producer<portix::IIHardwareDevice::Write>::notify(
                [report, fault](portix::IIHardwareDevice::Write* s) {
                    s->onWrite(report, fault->code, fault->os_error);
                },
                "SimulatedTransport::Write::onWrite");
            return;
        }
        done->set_value();
        Producer<portix::IIHardwareDevice::Write>::notify(
            [report](portix::IIHardwareDevice::Write* s) {
                s->onWrite(report, portix::ErrorCode::Success, 0);
            },
            "SimulatedTransport::Write::onWrite");
        // With swallowing on, the write succeeds but the peer gets nothing and no reply comes.
        if (swallow_.load()) {
            return;
        }
        std::function<std::vector<Bytes>(const Bytes&)> hook;
        std::chrono::milliseconds delay{0};
        {
            // The hook and delay are copied under the lock and used without it, so a hook can call
            // the setters without blocking on the non-recursive mutex.
            std::lock_guard lock(state_mutex_);
            hook = before_reply_;
            delay = reply_delay_;
        }
        // Extra reports from the hook are delivered at once, ahead of the peer's replies.
        if (hook) {
            for (auto& extra : hook(report)) {
                deliver(std::move(extra), channel);
            }
        }
        for (auto& reply : peer_->receive(report)) {
            // For example, reply_delay 5 ms, due_after 2 ms and frame_latency 1 ms deliver 8 ms
            // after run_write, which itself ran one frame_latency after write_async. With all
            // three at zero, delivery is inline.
            const auto due = delay + reply.due_after + options_.frame_latency;
            if (due.count() == 0) {
                deliver(std::move(reply.bytes), channel);
            } else {
                schedule(due, [bytes = std::move(reply.bytes), channel](SimulatedTransport& t) {
                    t.deliver(bytes, channel);
                });
            }
        }
    }
}

void SimulatedTransport::deliver(Bytes report, portix::DeviceInterface channel) {
    const unsigned length = unsigned(report.size());
    Producer<portix::IIHardwareDevice::Read>::notify(
        [report, length, channel](portix::IIHardwareDevice::Read* s) {
            // Each report is delivered whole: offset 0, its full size.
            s->onRead(report, 0, length, channel);
        },
        "SimulatedTransport::Read::onRead");
}

void SimulatedTransport::drain_unsolicited() {
    for (auto& report : peer_->take_unsolicited()) {
        // Unsolicited reports ignore reply_delay and frame_latency and always arrive on the
        // Primary channel.
        if (report.due_after.count() == 0) {
            deliver(std::move(report.bytes), portix::DeviceInterface::Primary);
        } else {
            schedule(report.due_after, [bytes = std::move(report.bytes)](SimulatedTransport& t) {
                t.deliver(bytes, portix::DeviceInterface::Primary);
            });
        }
    }
}

void SimulatedTransport::send_report(Bytes report, portix::DeviceInterface channel) {
    // Even with no delay the report is queued, so it arrives on the transport thread after earlier
    // due work.
    schedule({}, [report = std::move(report), channel](SimulatedTransport& t) {
        t.deliver(report, channel);
    });
}

void SimulatedTransport::raise_connect() {
    // This throws std::bad_weak_ptr when the transport is not owned by a shared_ptr.
    auto self = shared_from_this();
    Producer<portix::IIHardwareDevice::Connect>::notify(
        [self](portix::IIHardwareDevice::Connect* s) { s->onConnect(self); },
        "SimulatedTransport::Connect::onConnect");
}

void SimulatedTransport::raise_disconnect() {
    auto self = shared_from_this();
    Producer<portix::IIHardwareDevice::Connect>::notify(
        [self](portix::IIHardwareDevice::Connect* s) { s->onDisconnect(self); },
        "SimulatedTransport::Connect::onDisconnect");
}

void SimulatedTransport::raise_fast_disconnect() {
    Producer<portix::IIHardwareDevice::FastDisconnect>::notify(
        [](portix::IIHardwareDevice::FastDisconnect* s) { s->onFastDisconnect(); },
        "SimulatedTransport::FastDisconnect::onFastDisconnect");
}

void SimulatedTransport::schedule(std::chrono::steady_clock::duration delay,
                                  std::function<void(SimulatedTransport&)> run) {
    // Work holds only a weak pointer, so items left for a released transport are dropped silently.
    std::weak_ptr<SimulatedTransport> weak = weak_from_this();
    {
        std::lock_guard lock(core_->mutex);
        // next_order breaks ties, so items due at the same instant run in the order they were
        // scheduled.
        core_->work.push_back({std::chrono::steady_clock::now() + delay, core_->next_order++,
                               [weak, run = std::move(run)] {
                                   if (auto self = weak.lock()) {
                                       run(*self);
                                   }
                               }});
    }
    core_->condition.notify_all();
}

bool SimulatedTransport::wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(core_->mutex);
    // Idle means the queue is empty and no item is running. Delayed items still queued count as
    // work, so the wait covers them up to the timeout.
    return core_->condition.wait_for(lock, timeout,
                                     [this] { return core_->work.empty() && !core_->busy; });
}

void SimulatedTransport::thread_main(std::shared_ptr<Core> core) {
    std::unique_lock lock(core->mutex);
    for (;;) {
        if (core->stop) {
            return;
        }
        if (core->work.empty()) {
            core->condition.wait(lock);
            continue;
        }
        auto next = std::min_element(core->work.begin(), core->work.end(),
                                     [](const Work& a, const Work& b) {
                                         // The earliest due item is chosen; among equal times, the
                                         // first scheduled.
                                         return a.due != b.due ? a.due < b.due : a.order < b.order;
                                     });
        if (next->due > std::chrono::steady_clock::now()) {
            // Work scheduled later with an earlier due time wakes this wait through notify_all,
            // and the loop picks again.
            core->condition.wait_until(lock, next->due);
            continue;
        }
        // The item leaves the queue before the lock is released, so schedule() on other threads
        // can add work meanwhile.
        auto run = std::move(next->run);
        core->work.erase(next);
        core->busy = true;
        lock.unlock();
        // The transport may be released inside: from here on only `core` is used.
        run();
        // Whatever the callable captured is destroyed before the lock is taken again.
        // ~SimulatedTransport locks core->mutex and would deadlock if it ran under that lock.
        run = nullptr;
        lock.lock();
        // Clearing busy and notifying lets wait_idle see the transport go idle.
        core->busy = false;
        core->condition.notify_all();
    }
}

} // namespace ffbtest
