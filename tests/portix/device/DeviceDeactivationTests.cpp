// Deactivation of a device that still holds our configuration: the wheel
// modes are put back, each whatever the one before gave, before the cookie is
// cleared.

#include "tests/portix/device/DeviceHarness.hpp"

#include "features/framework/Feature.hpp"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::device {
namespace {

using ffbtest::FeatureReply;
using ffbtest::FeatureRequest;

// Each byte becomes a space and two uppercase hex digits, high nibble first. For example {0x00,
// 0x2A} gives " 00 2A", and empty params give "", so the entry ends at the colon, as in "0020
// f0:".
std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (auto b : bytes) {
        out += ' ';
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

// Every request to the cookie and wheel features of the simulated device, in
// the order they arrive, as "<feature id> f<function>: <params>".
class RequestLog {
public:
    // Every request is logged first. Feature 0x0020 then acts as the cookie store: function 0
    // replies with the stored cookie, high byte first, and any other function stores its first two
    // params as the new cookie. Because function 0 returns early, `error` never applies to cookie
    // reads.
    ffbtest::FeatureHandler handler(std::uint16_t feature_id, std::uint8_t error = 0) {
        return [this, feature_id, error](const FeatureRequest& r) {
            std::lock_guard lock(mutex_);
            char head[16];
            // Feature 0x2121 with function 2 gives "2121 f2:". Even "FFFF f255:" fits within the
            // 16 bytes.
            std::snprintf(head, sizeof head, "%04X f%u:", feature_id, unsigned(r.function));
            log_.push_back(head + hex(r.params));
            if (feature_id == 0x0020) {
                if (r.function == 0) {
                    return FeatureReply::payload(
                        {std::uint8_t(cookie_ >> 8), std::uint8_t(cookie_)});
                }
                // The cookie is stored high byte first, so the reset request "0020 f1: 00 00"
                // stores 0.
                cookie_ = std::uint16_t((r.params.at(0) << 8) | r.params.at(1));
            }
            // A wheel that refuses still has its request logged, so the case table can check that
            // the refusal neither stops the next reset nor stops the cookie clear.
            if (error != 0) {
                return FeatureReply::error(error);
            }
            return FeatureReply::payload({});
        };
    }
    // Returns a copy taken under the lock, because handlers may append from another thread while
    // the test compares.
    std::vector<std::string> entries() {
        std::lock_guard lock(mutex_);
        return log_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        log_.clear();
    }

private:
    std::mutex mutex_; // guards log_ and cookie_
    std::vector<std::string> log_;
    std::uint16_t cookie_ = 0;
};

class DeviceDeactivation : public DeviceHarness {
protected:
    // Claims the device, lets the manager turn inactive and fires the delay;
    // the requests from the cookie read on.
    std::vector<std::string> deactivate() {
        start();
        auto config = std::dynamic_pointer_cast<portix::Feature>(
            get_in_time(device->feature_by_id_async(0x0020, 3)));
        // Configuring the feature at 0x0020 means the device holds a configuration that
        // deactivation must undo.
        EXPECT_TRUE(config && config->ensure_configured());
        device->connected();
        host->set_active(false);
        EXPECT_TRUE(transport->wait_idle());
        host->sync();
        // Drops the setup requests, so only those caused by the timer firing are returned.
        log.clear();
        const auto delay = host->timer(portix::Device::kDeactivationTimer);
        if (!delay) {
            ADD_FAILURE() << "the device made no deactivation timer";
            // Returning an empty log makes the caller's comparison fail as well.
            return {};
        }
        delay->fire();
        // Waiting until the configuration is gone makes sure the final cookie write is logged
        // before the entries are read.
        EXPECT_TRUE(eventually([&] { return !device->has_configuration(); }));
        return log.entries();
    }

    void add(std::uint16_t feature_id, std::uint8_t error = 0) {
        peer->add_feature(feature_id);
        // Routes the feature through the shared log. A nonzero `error` is returned for every
        // request that is not a cookie read.
        peer->set_handler(feature_id, log.handler(feature_id, error));
    }

    RequestLog log;
};

// An error byte of 5 on either wheel does not change the sequence. A wheel feature that is absent
// just drops its own request.
TEST_F(DeviceDeactivation, ResetsBothWheelModesInOrderBeforeTheCookie) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint16_t, std::uint8_t>> wheels; // feature, error byte
        std::vector<std::string> requests;
    } cases[] = {
        {"both wheel features",
         {{0x2121, 0}, {0x2130, 0}},
         {"0020 f0:", "2121 f2: 00 00 00", "2130 f1: 00", "0020 f1: 00 00"}},
        {"the high-resolution wheel refuses its reset",
         {{0x2121, 5}, {0x2130, 0}},
         {"0020 f0:", "2121 f2: 00 00 00", "2130 f1: 00", "0020 f1: 00 00"}},
        {"the ratchet wheel refuses its reset",
         {{0x2121, 0}, {0x2130, 5}},
         {"0020 f0:", "2121 f2: 00 00 00", "2130 f1: 00", "0020 f1: 00 00"}},
        {"only the ratchet wheel", {{0x2130, 0}}, {"0020 f0:", "2130 f1: 00", "0020 f1: 00 00"}},
        {"only the high-resolution wheel",
         {{0x2121, 0}},
         {"0020 f0:", "2121 f2: 00 00 00", "0020 f1: 00 00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts over with a new peer and host. The log itself is kept, but deactivate()
        // clears it.
        TearDown();
        peer = std::make_shared<ffbtest::SimulatedVxpDevice>();
        host = std::make_shared<ffbtest::FakeDeviceManager>();
        add(0x0020);
        for (const auto& [id, error] : c.wheels) {
            add(id, error);
        }
        EXPECT_EQ(deactivate(), c.requests);
    }
}

} // namespace
} // namespace ffbtest::device
