// A receiver bus over a simulated receiver whose register answers can be
// scripted from fuzz bytes: the receiver as the fuzz targets of its register
// answers and its notifications see it. Built once per process.
#pragma once

#include "tests/sim/FakeDeviceManager.hpp"
#include "tests/sim/SimulatedReceiver.hpp"
#include "tests/sim/SimulatedTransport.hpp"

#include "receiver/MeshlinkBus.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace fuzzing {

using ffbtest::Bytes;
using ffbtest::InputReport;

// While scripted, each register frame of the host gets the next scripted
// answer: the frame's header with the given data, a 0x8F error reply, or an
// arbitrary report followed by that error reply (so no request waits for a
// time-out). With none left it gets an error reply. Otherwise it answers as
// the simulated receiver does.
class ScriptedRegisterReceiver : public ffbtest::SimulatedReceiver {
public:
    using SimulatedReceiver::SimulatedReceiver;

    void script(std::uint8_t kind, Bytes bytes) {
        std::lock_guard lock(script_mutex_);
        answers_.push_back({kind, std::move(bytes)});
    }
    void set_scripted(bool on) {
        std::lock_guard lock(script_mutex_);
        scripted_ = on;
        answers_.clear();
    }

    std::vector<InputReport> receive(const Bytes& frame) override {
        std::unique_lock lock(script_mutex_);
        if (!scripted_ || frame.size() < 4) {
            lock.unlock();
            return SimulatedReceiver::receive(frame);
        }
        Answer answer{1, {}};
        if (!answers_.empty()) {
            answer = std::move(answers_.front());
            answers_.pop_front();
        }
        lock.unlock();
        std::vector<InputReport> out;
        switch (answer.kind % 4) {
        case 0:
        case 3: {
            // A long register (sub ids 0x82, 0x83) is answered in a long
            // report, a short one in a short report. Kind 0 repeats the
            // request's first parameter byte, which the commands match, and
            // is zero-filled to the report's length; kind 3 is the bytes as
            // given.
            const bool long_register = (frame[2] & 0xFE) == 0x82;
            const bool echo = answer.kind % 4 == 0 && frame.size() > 4;
            Bytes reply{static_cast<std::uint8_t>(long_register ? 0x11 : 0x10), frame[1], frame[2],
                        frame[3]};
            if (echo) {
                reply.push_back(frame[4]);
            }
            reply.insert(reply.end(), answer.bytes.begin(), answer.bytes.end());
            if (answer.kind % 4 == 0) {
                reply.resize(long_register ? 20 : 7, 0);
            }
            out.push_back({reply});
            break;
        }
        case 2:
            out.push_back({answer.bytes});
            [[fallthrough]];
        case 1: {
            const std::uint8_t code = answer.bytes.empty() ? 2 : error_byte(answer.bytes[0]);
            Bytes error{0x10, frame[1], 0x8F, frame[2], frame[3], code};
            error.resize(7, 0);
            out.push_back({error});
            break;
        }
        }
        return out;
    }

private:
    // Errors 4, 7 and 9 make the device core back off for up to half a
    // second and try again: a path of the request loop, not of the
    // decoders, that would slow these targets down a hundredfold. They are
    // answered as error 2 (invalid value) instead.
    static std::uint8_t error_byte(std::uint8_t wanted) {
        return wanted == 4 || wanted == 7 || wanted == 9 ? 2 : wanted;
    }

    struct Answer {
        std::uint8_t kind;
        Bytes bytes;
    };
    std::mutex script_mutex_; // guards scripted_ and answers_
    bool scripted_ = false;
    std::deque<Answer> answers_;
};

struct ReceiverRig {
    static constexpr int kSlots = 6;

    explicit ReceiverRig(std::uint16_t product_id) {
        host->set_software_id(5);
        ffbtest::SimulatedTransport::Options options;
        options.id = "\\\\?\\hid#vid_2e4b&pid_ab01#receiver";
        options.product_id = product_id;
        options.name = "Simulated Receiver";
        transport = ffbtest::SimulatedTransport::create(receiver, options);
        bus = portix::MeshlinkBus::create(host, transport, kSlots);
        bus->init(nullptr);
        // One short attempt: every request here is answered at once, and an
        // answer that does not match is not waited for long.
        bus->set_retry_policy(0, 0, 0);
        bus->set_response_timeout(10);
        // As the device manager does with a new receiver: its paired devices
        // are asked for, which also starts the reading of its reports.
        try {
            bus->enumerate_async().get();
        } catch (...) {
        }
        settle();
    }

    // Lets every job the last input started run out.
    void settle() {
        transport->wait_idle();
        host->sync();
        transport->wait_idle();
    }

    // Drops the records of the peers, which would grow with every input.
    void forget_records() {
        receiver->clear_record();
        receiver->clear_frames();
        transport->clear_written();
    }

    std::shared_ptr<ffbtest::FakeDeviceManager> host =
        std::make_shared<ffbtest::FakeDeviceManager>();
    std::shared_ptr<ScriptedRegisterReceiver> receiver =
        std::make_shared<ScriptedRegisterReceiver>(kSlots);
    std::shared_ptr<ffbtest::SimulatedTransport> transport;
    std::shared_ptr<portix::MeshlinkBus> bus;
};

} // namespace fuzzing
