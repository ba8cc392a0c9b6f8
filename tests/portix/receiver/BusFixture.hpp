// A receiver bus over a scripted receiver, with a log of its plug and unplug
// events and of its receiver events.
#pragma once

#include "ScriptedReceiver.hpp"

#include "core/immediate_executor.hpp"
#include "core/safe_executor.hpp"
#include "device/interfaces/IReceiver.hpp"
#include "receiver/MeshlinkBus.hpp"
#include "receiver/MeshlinkDevice.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/common/Present.hpp"
#include "tests/common/TextEventLog.hpp"
#include "tests/sim/FakeDeviceManager.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::receiver {

// Every event as text, in the order of delivery: "+id" and "-id" for plug and
// unplug, "lock 1 0", "passkey aa:.. 010203", "entry aa:.. 5",
// "pairing aa:.. 3 2 0", "advertise aa:.. 1234 name", "recover aa:.. 1234 name",
// "discovery 1 0", "dfu timeout".
class BusLog : public TextEventLog<portix::IHardwareDevice>,
               public portix::IIHardwareBus::PlugUnplug,
               public portix::IIReceiver::BleArcDiscovery,
               public portix::IIReceiver::BleArcPairing,
               public portix::IIReceiver::DfuControlTimeout,
               public portix::IIReceiver::LockingChange {
public:
    void onPlug(std::shared_ptr<portix::IHardwareDevice> device) override {
        add("+" + device->id(), device);
    }
    void onUnplug(std::shared_ptr<portix::IHardwareDevice> device) override {
        add("-" + device->id(), device);
    }
    void onDiscoveryDeviceAdvertise(std::shared_ptr<portix::IDevice>,
                                    portix::IIReceiver::ProtocolType,
                                    portix::IIReceiver::DeviceType, int product_id,
                                    std::string address, int, int,
                                    portix::BleArcPairing::AuthenticationMethod,
                                    std::string name) override {
        add("advertise " + address + " " + hex(unsigned(product_id)) + " " + name);
    }
    void onDiscoveryStatusChange(std::shared_ptr<portix::IDevice>,
                                 portix::IIReceiver::BleArcDiscovery::State state,
                                 portix::IIReceiver::BleArcDiscovery::ErrorType error) override {
        add("discovery " + std::to_string(int(state)) + " " + std::to_string(int(error)));
    }
    void onDiscoveryDeviceRecovery(std::shared_ptr<portix::IDevice>,
                                   portix::IIReceiver::ProtocolType, int product_id,
                                   std::string address, int, unsigned, std::string name) override {
        add("recover " + address + " " + hex(unsigned(product_id)) + " " + name);
    }
    void onPairingStatusChange(std::shared_ptr<portix::IDevice>, std::string address, int slot,
                               portix::IIReceiver::BleArcPairing::State state,
                               portix::IIReceiver::BleArcPairing::ErrorType error) override {
        add("pairing " + address + " " + std::to_string(slot) + " " + std::to_string(int(state)) +
            " " + std::to_string(int(error)));
    }
    void onPassKeyDisplay(std::shared_ptr<portix::IDevice>, std::string address,
                          std::vector<portix::Byte> pass_key) override {
        std::string digits;
        for (auto b : pass_key) {
            digits += hex(b, 2);
        }
        add("passkey " + address + " " + digits);
    }
    void onPassKeyEntry(std::shared_ptr<portix::IDevice>, std::string address,
                        portix::IIReceiver::BleArcPairing::PassKeyCode code) override {
        add("entry " + address + " " + std::to_string(int(code)));
    }
    void onDfuControlTimeout(std::shared_ptr<portix::IDevice>) override { add("dfu timeout"); }
    void onLockingChange(std::shared_ptr<portix::IDevice>,
                         portix::IIReceiver::LockingChange::State state,
                         portix::IIReceiver::LockingChange::ErrorType error) override {
        add("lock " + std::to_string(int(state)) + " " + std::to_string(int(error)));
    }

    void subscribe_all(portix::MeshlinkBus& bus) {
        const portix::safe_executor now(portix::immediate_executor());
        static_cast<portix::Producer<portix::IIHardwareBus::PlugUnplug>&>(bus).subscribe(this, now);
        static_cast<portix::Producer<portix::IIReceiver::BleArcDiscovery>&>(bus).subscribe(this,
                                                                                           now);
        static_cast<portix::Producer<portix::IIReceiver::BleArcPairing>&>(bus).subscribe(this, now);
        static_cast<portix::Producer<portix::IIReceiver::DfuControlTimeout>&>(bus).subscribe(this,
                                                                                             now);
        static_cast<portix::Producer<portix::IIReceiver::LockingChange>&>(bus).subscribe(this, now);
    }
    void unsubscribe_all(portix::MeshlinkBus& bus) {
        static_cast<portix::Producer<portix::IIHardwareBus::PlugUnplug>&>(bus).unsubscribe(this);
        static_cast<portix::Producer<portix::IIReceiver::BleArcDiscovery>&>(bus).unsubscribe(this);
        static_cast<portix::Producer<portix::IIReceiver::BleArcPairing>&>(bus).unsubscribe(this);
        static_cast<portix::Producer<portix::IIReceiver::DfuControlTimeout>&>(bus).unsubscribe(
            this);
        static_cast<portix::Producer<portix::IIReceiver::LockingChange>&>(bus).unsubscribe(this);
    }

    static std::string hex(unsigned value, int digits = 4) {
        char text[16];
        std::snprintf(text, sizeof text, "%0*x", digits, value);
        return text;
    }
};

class BusTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (bus_) {
            log_.unsubscribe_all(*bus_);
        }
    }

    // A receiver with `slots` pairing slots and its bus; the bus's events are logged.
    // `prepare` sets the receiver up before the bus first speaks to it.
    void make_bus(std::uint16_t product_id = 0xAB20, int slots = 2,
                  const std::function<void(ScriptedReceiver&)>& prepare = {}) {
        receiver_ = ScriptedReceiver::create("rcv", product_id, slots);
        if (prepare) {
            prepare(*receiver_);
        }
        bus_ = portix::MeshlinkBus::create(host_, receiver_, slots);
        bus_->init(nullptr);
        log_.subscribe_all(*bus_);
    }

    // Waits until the receiver sent everything it had to and the bus's queue ran dry.
    // A chain of steps alternates between the two and each round moves it on
    // by one step, so this goes on until enough rounds in a row bring no new
    // frame to the receiver for any chain of the bus to have ended.
    void settle() {
        std::size_t seen = 0;
        int quiet = 0;
        for (int round = 0; round < 1000 && quiet < 20; ++round) {
            receiver_->wait_idle();
            host_->sync();
            const auto frames = receiver_->frames().size();
            quiet = frames == seen ? quiet + 1 : 0;
            seen = frames;
        }
    }

    std::shared_ptr<portix::MeshlinkDevice> slot(int s) { return bus_->slot_device(s); }

    std::shared_ptr<FakeDeviceManager> host_ = std::make_shared<FakeDeviceManager>();
    std::shared_ptr<ScriptedReceiver> receiver_;
    std::shared_ptr<portix::MeshlinkBus> bus_;
    BusLog log_;
};

// A 20-byte notification frame from the receiver: `head` then zeros.
inline Bytes long_frame(Bytes head) {
    head.resize(20, 0);
    return head;
}

} // namespace ffbtest::receiver
