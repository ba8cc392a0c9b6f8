// A wireless receiver's hardware device for the tests of the receiver bus:
// the register end of a receiver (register 0x00 with its bits, register 0x02
// with the paired-device count and the arrivals it provokes), pairing slots
// whose devices answer as SimulatedVxpDevice does, and notifications sent by
// hand. Everything the receiver sends leaves from its own thread, one report
// after the other, the way a receiver's read thread delivers them; a write
// completes before its answers arrive.
#pragma once

#include "tests/sim/SimTypes.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

#include "core/ErrorCode.hpp"
#include "core/make_ready_future.hpp"
#include "core/promise.hpp"
#include "device/interfaces/IHardwareDevice.hpp"

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ffbtest::receiver {

using portix::Byte;

// Stands in for a receiver's hardware device. Host writes are recorded and answered by the test's
// script, by the built-in register logic, or by the peer paired in the addressed slot, and the
// answers come back as read notifications. Two locks keep separate things: state_mutex_ covers the
// receiver's registers, slots and record, and Core's mutex covers the job queue shared with the
// worker thread.
class ScriptedReceiver : public portix::IHardwareDevice,
                         public std::enable_shared_from_this<ScriptedReceiver> {
public:
    // arrival_of reads every field here. When link is false, the arrival's type byte gets bit
    // 0x40, and to_paired drops any frame sent to the slot, so the peer is never asked.
    struct Paired {
        std::uint16_t product_id = 0x2001;
        Byte protocol = 4;
        Byte device_type = 2;
        bool link = true;
        std::shared_ptr<SimulatedVxpDevice> peer = std::make_shared<SimulatedVxpDevice>();
    };
    // Answers a frame of the host instead of the receiver; no value: the
    // receiver answers as usual.
    using Script = std::function<std::optional<std::vector<Bytes>>(const Bytes& frame)>;

    // The constructor is private because write_async and send rely on weak_from_this(), which
    // works only once the receiver is owned by a shared_ptr. The worker is started only after that
    // shared_ptr exists.
    static std::shared_ptr<ScriptedReceiver> create(std::string id, std::uint16_t product_id,
                                                    int slots,
                                                    std::weak_ptr<portix::IHardwareBus> bus = {}) {
        auto receiver = std::shared_ptr<ScriptedReceiver>(
            new ScriptedReceiver(std::move(id), product_id, slots, std::move(bus)));
        // The thread captures only core_, never the receiver. Posted jobs reach the receiver
        // through weak pointers, so a job can outlive the receiver without touching freed members.
        receiver->thread_ = std::thread([core = receiver->core_] { run(core); });
        return receiver;
    }

    // run checks stopping before taking the next job, so jobs still queued at destruction are
    // dropped unrun.
    ~ScriptedReceiver() override {
        {
            std::lock_guard lock(core_->mutex);
            core_->stopping = true;
        }
        core_->wake.notify_all();
        // A job's locked self can be the last owner, which runs this destructor on the worker
        // thread itself. Joining there would wait on itself, so the thread is detached and returns
        // at its next wake.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else if (thread_.joinable()) {
            thread_.join();
        }
    }

    // ---- portix::IIHardwareDevice ----
    bool is_connected() override { return true; }
    bool open() override { return true; }
    void close() override {}
    // The promise is fulfilled on the worker before the answers are delivered, so a caller sees
    // the write finish first. If the receiver is already gone when the job runs, the promise is
    // still fulfilled, so the caller's wait ends.
    portix::future<void> write_async(std::vector<Byte> report, bool,
                                     portix::DeviceInterface) override {
        auto done = std::make_shared<portix::promise<void>>();
        auto written = done->get_future();
        std::weak_ptr<ScriptedReceiver> weak = weak_from_this();
        post([weak, done, report] {
            auto self = weak.lock();
            if (!self) {
                done->set_value();
                return;
            }
            self->record(report);
            done->set_value();
            self->Producer<IIHardwareDevice::Write>::notify(
                [report](IIHardwareDevice::Write* s) {
                    s->onWrite(report, portix::ErrorCode::Success, 0);
                },
                "ScriptedReceiver::Write::onWrite");
            // Answers go out in vector order. A write to register 0x02, for example, yields every
            // arrival before the acknowledgement.
            for (auto& answer : self->answer(report)) {
                self->deliver(std::move(answer));
            }
        });
        return written;
    }
    std::weak_ptr<portix::IHardwareBus> bus() override { return bus_; }
    std::string id() override { return id_; }
    std::uint16_t product_id() override { return product_id_; }
    std::string name() override { return "Scripted Receiver"; }
    portix::future<std::string> name_async() override {
        return portix::make_ready_future(std::string("Scripted Receiver"));
    }
    int connection_type() override { return 0; }
    int device_index() override { return 0; }
    std::map<int, int> report_lengths() override { return {{1, 19}}; }

    // ---- the receiver's state ----
    void pair(int slot, Paired device) {
        std::lock_guard lock(state_mutex_);
        slots_[static_cast<std::size_t>(slot)] = std::move(device);
    }
    // Returns null for an empty slot.
    std::shared_ptr<SimulatedVxpDevice> peer(int slot) {
        std::lock_guard lock(state_mutex_);
        auto& entry = slots_[static_cast<std::size_t>(slot)];
        return entry ? entry->peer : nullptr;
    }
    std::array<Byte, 3> register0() {
        std::lock_guard lock(state_mutex_);
        return register0_;
    }
    void set_register0(std::array<Byte, 3> value) {
        std::lock_guard lock(state_mutex_);
        register0_ = value;
    }
    // The count that register 0x02 reports, when it differs from the slots.
    void set_reported_count(std::optional<int> count) {
        std::lock_guard lock(state_mutex_);
        reported_count_ = count;
    }
    // Slots whose arrival the provoked announcement leaves out.
    void set_silent_slots(std::vector<int> slots) {
        std::lock_guard lock(state_mutex_);
        silent_slots_ = std::move(slots);
    }
    void set_script(Script script) {
        std::lock_guard lock(state_mutex_);
        script_ = std::move(script);
    }

    // ---- notifications, sent from the receiver's thread ----
    void send(Bytes report) {
        std::weak_ptr<ScriptedReceiver> weak = weak_from_this();
        post([weak, report] {
            if (auto self = weak.lock()) {
                self->deliver(report);
            }
        });
    }
    // The link of a paired device goes down or comes back (a device-arrival
    // notification carries the link state).
    void set_link(int slot, bool link) {
        Bytes arrival;
        {
            std::lock_guard lock(state_mutex_);
            auto& entry = slots_[static_cast<std::size_t>(slot)];
            entry->link = link;
            arrival = arrival_of(slot, *entry);
        }
        send(arrival);
    }
    // The device leaves its slot; the receiver announces the removal.
    void unpair(int slot) {
        {
            std::lock_guard lock(state_mutex_);
            slots_[static_cast<std::size_t>(slot)].reset();
        }
        send({0x10, static_cast<Byte>(slot + 1), 0x40, 0x02, 0x00, 0x00, 0x00});
    }

    // ---- record ----
    std::vector<Bytes> frames() {
        std::lock_guard lock(state_mutex_);
        return frames_;
    }
    // Frames written to register `reg` with sub id `sub_id`, to the receiver itself.
    std::vector<Bytes> register_frames(Byte sub_id, Byte reg) {
        std::vector<Bytes> matching;
        for (const auto& f : frames()) {
            if (f.size() >= 4 && f[1] == 0xFF && f[2] == sub_id && f[3] == reg) {
                matching.push_back(f);
            }
        }
        return matching;
    }
    // Waits until the receiver's thread has nothing left to do.
    bool wait_idle() {
        std::unique_lock lock(core_->mutex);
        return core_->wake.wait_for(lock, std::chrono::seconds(20),
                                    [&] { return core_->jobs.empty() && !core_->busy; });
    }

    // The product id goes low byte first. For slot 0, protocol 4, type 2, link up and product
    // 0x2001, this gives 10 01 41 04 02 01 20.
    static Bytes arrival_of(int slot, const Paired& device) {
        return {0x10,
                static_cast<Byte>(slot + 1),
                0x41,
                device.protocol,
                static_cast<Byte>((device.device_type & 0x0F) | (device.link ? 0x00 : 0x40)),
                static_cast<Byte>(device.product_id & 0xFF),
                static_cast<Byte>(device.product_id >> 8)};
    }

private:
    // busy covers the time a job runs with the mutex released. Without it, wait_idle would see an
    // empty queue and return while the last job was still sending.
    struct Core {
        std::mutex mutex; // guards the fields below
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool busy = false;
        bool stopping = false;
    };

    ScriptedReceiver(std::string id, std::uint16_t product_id, int slots,
                     std::weak_ptr<portix::IHardwareBus> bus)
        : id_(std::move(id)), product_id_(product_id), bus_(std::move(bus)),
          slots_(static_cast<std::size_t>(slots)) {}

    // Each job runs with the mutex released, so it can post further work. It also lets the
    // receiver's destructor, which locks this mutex, run on this thread when a job drops the last
    // owner.
    static void run(std::shared_ptr<Core> core) {
        std::unique_lock lock(core->mutex);
        for (;;) {
            core->wake.wait(lock, [&] { return core->stopping || !core->jobs.empty(); });
            if (core->stopping) {
                return;
            }
            auto job = std::move(core->jobs.front());
            core->jobs.pop_front();
            core->busy = true;
            lock.unlock();
            job();
            // Destroys the job's captures before the mutex is taken again, so nothing they own is
            // released under the lock.
            job = nullptr;
            lock.lock();
            core->busy = false;
            core->wake.notify_all();
        }
    }

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(core_->mutex);
            core_->jobs.push_back(std::move(job));
        }
        core_->wake.notify_all();
    }

    void record(const Bytes& frame) {
        std::lock_guard lock(state_mutex_);
        frames_.push_back(frame);
    }

    void deliver(Bytes report) {
        const auto length = static_cast<unsigned>(report.size());
        Producer<IIHardwareDevice::Read>::notify(
            [report = std::move(report), length](IIHardwareDevice::Read* s) {
                s->onRead(report, 0, length, portix::DeviceInterface::Primary);
            },
            "ScriptedReceiver::Read::onRead");
    }

    // The script is copied out under the lock and called without it. A script may block, as
    // HeldAnswer does, or call back into the receiver without deadlocking on state_mutex_. A
    // scripted vector, even an empty one, replaces the built-in answer.
    std::vector<Bytes> answer(const Bytes& frame) {
        Script script;
        {
            std::lock_guard lock(state_mutex_);
            script = script_;
        }
        if (script) {
            if (auto scripted = script(frame)) {
                return *scripted;
            }
        }
        if (frame.size() < 4) {
            return {};
        }
        // Any index other than 0xFF addresses a paired device rather than the receiver.
        if (frame[1] != 0xFF) {
            return to_paired(frame);
        }
        std::lock_guard lock(state_mutex_);
        const Byte sub_id = frame[2];
        const Byte reg = frame[3];
        // Sub id 0x81 reads register 0x00, and 0x80 writes its three bytes. The write is
        // acknowledged with zero bytes rather than an echo of the new value.
        if (frame[0] == 0x10 && sub_id == 0x81 && reg == 0x00) {
            return {{0x10, 0xFF, 0x81, 0x00, register0_[0], register0_[1], register0_[2]}};
        }
        if (frame[0] == 0x10 && sub_id == 0x80 && reg == 0x00 && frame.size() >= 7) {
            register0_ = {frame[4], frame[5], frame[6]};
            return {{0x10, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00}};
        }
        // With slots 0 and 2 of three occupied and no override, the count byte is 2.
        if (frame[0] == 0x10 && sub_id == 0x81 && reg == 0x02) {
            int count = 0;
            for (const auto& entry : slots_) {
                count += entry ? 1 : 0;
            }
            return {{0x10, 0xFF, 0x81, 0x02, 0x00,
                     static_cast<Byte>(reported_count_.value_or(count)), 0x00}};
        }
        // Silent slots are still counted by register 0x02 but are left out here, so the host sees
        // fewer arrivals than the count.
        if (frame[0] == 0x10 && sub_id == 0x80 && reg == 0x02) {
            // Every paired device is announced before the answer.
            std::vector<Bytes> reports;
            for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
                const bool silent = std::find(silent_slots_.begin(), silent_slots_.end(),
                                              int(slot)) != silent_slots_.end();
                if (slots_[slot] && !silent) {
                    reports.push_back(arrival_of(int(slot), *slots_[slot]));
                }
            }
            reports.push_back({0x10, 0xFF, 0x80, 0x02, 0x00, 0x00, 0x00});
            return reports;
        }
        // Anything else: "invalid sub id", as a receiver answers a VXP 2.0 ping.
        return {{0x10, 0xFF, 0x8F, sub_id, reg, 0x01, 0x00}};
    }

    // frame[1] is slot + 1. Index 0 is tested before slot is used, because 0 − 1 wraps around as
    // size_t. An unknown index, an empty slot or a link that is down returns no answer at all.
    std::vector<Bytes> to_paired(const Bytes& frame) {
        std::shared_ptr<SimulatedVxpDevice> device;
        {
            std::lock_guard lock(state_mutex_);
            const std::size_t slot = std::size_t(frame[1]) - 1;
            if (frame[1] == 0 || slot >= slots_.size() || !slots_[slot] || !slots_[slot]->link) {
                return {};
            }
            device = slots_[slot]->peer;
        }
        std::vector<Bytes> replies;
        // The peer is asked outside the lock, so its own work does not hold the receiver's state.
        for (auto& reply : device->receive(frame)) {
            if (reply.bytes.size() >= 2) {
                // Each reply is stamped with the index the host used, so the host matches it to
                // the same slot whatever index the peer wrote.
                reply.bytes[1] = frame[1];
            }
            replies.push_back(std::move(reply.bytes));
        }
        return replies;
    }

    const std::string id_;
    const std::uint16_t product_id_;
    const std::weak_ptr<portix::IHardwareBus> bus_;

    std::mutex state_mutex_; // guards the fields below
    std::vector<std::optional<Paired>> slots_;
    std::array<Byte, 3> register0_{0x00, 0x00, 0x00};
    std::optional<int> reported_count_;
    std::vector<int> silent_slots_;
    Script script_;
    std::vector<Bytes> frames_;

    // Owned jointly with the worker thread, so the queue, its mutex and its condition variable
    // outlive the receiver until run returns.
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
    std::thread thread_;
};

} // namespace ffbtest::receiver
