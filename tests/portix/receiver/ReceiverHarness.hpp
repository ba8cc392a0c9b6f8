// A portix::Device over a SimulatedTransport in front of a SimulatedReceiver:
// the request path of the device core (matching, error replies, time-outs)
// between the register commands and a receiver.
#pragma once

#include "tests/sim/FakeDeviceManager.hpp"
#include "tests/sim/SimulatedReceiver.hpp"
#include "tests/sim/SimulatedTransport.hpp"

#include "device/Device.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ffbtest::receiver {

class ReceiverHarness : public ::testing::Test {
protected:
    void SetUp() override {
        host->set_software_id(12);
        SimulatedTransport::Options options;
        options.id = "\\\\?\\hid#vid_2e4b&pid_ab01#receiver";
        options.product_id = 0xAB01;
        options.name = "Simulated Receiver";
        transport = SimulatedTransport::create(receiver, options);
        device = portix::Device::create(host, transport, false);
        device->init(nullptr);
        // One attempt of 150 ms: answers that never match fail quickly.
        device->set_retry_policy(0, 0, 0);
        device->set_response_timeout(150);
    }

    void TearDown() override {
        device->close();
        device.reset();
        host->sync();
    }

    std::shared_ptr<SimulatedReceiver> receiver = std::make_shared<SimulatedReceiver>(6);
    std::shared_ptr<FakeDeviceManager> host = std::make_shared<FakeDeviceManager>();
    std::shared_ptr<SimulatedTransport> transport;
    std::shared_ptr<portix::Device> device;
};

} // namespace ffbtest::receiver
