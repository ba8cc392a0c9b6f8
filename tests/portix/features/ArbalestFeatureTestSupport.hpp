// What the Arbalest-family feature tests share: a scripted device of protocol
// kind 4 (software id 1, so byte 3 of a request reads function << 4 | 1), a
// table runner for request frames, and the ways an asynchronous operation
// fails.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/PortixException.hpp"
#include "core/future.hpp"
#include "features/framework/Feature.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {

inline std::shared_ptr<FakeDevice> make_arbalest_device() {
    FakeDevice::Options options;
    options.software_id = 1;
    options.product_id = 0x1234;
    options.protocol = portix::Feature::kProtocolArbalest;
    return FakeDevice::create(options);
}

// A feature of protocol kind 4 made through the registry, at `version`.
template <class T>
std::shared_ptr<T> make_arbalest(const std::shared_ptr<FakeDevice>& device, int id,
                                 std::uint8_t index, int version = 0) {
    auto feature = device->make_feature(id, index, portix::Feature::kProtocolArbalest);
    if (auto base = std::dynamic_pointer_cast<portix::Feature>(feature)) {
        base->set_version(version);
    }
    return std::dynamic_pointer_cast<T>(feature);
}

// One operation and the one request it must send.
struct FrameCase {
    const char* operation;
    std::function<void()> call;
    Bytes frame;
    int cache_mode = 0;
};

// Each call sends exactly its frame with its cache mode. The replies are not
// scripted: the requests fail, and the calls drop their futures.
inline void expect_frames(const std::shared_ptr<FakeDevice>& device,
                          const std::vector<FrameCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        device->clear_requests();
        c.call();
        const auto requests = device->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].frame, c.frame);
        EXPECT_EQ(requests[0].cache_mode, c.cache_mode);
    }
}

// The status of the library exception a future fails with.
template <class T>
portix::ErrorStatus failure_of(portix::future<T> result) {
    try {
        if constexpr (std::is_void_v<T>) {
            get_in_time(result);
        } else {
            (void)get_in_time(result);
        }
    } catch (const portix::PortixException& e) {
        return e.status();
    }
    ADD_FAILURE() << "the operation did not fail with a PortixException";
    return {};
}

inline std::string detail_of(const portix::ErrorStatus& status) {
    return status.detail != nullptr ? status.detail : "";
}

// An operation that the feature version lacks: fails at once with
// ArbppInvalidFeature and `text`, and sends nothing.
template <class T>
void expect_not_available(const std::shared_ptr<FakeDevice>& device, portix::future<T> result,
                          const char* text) {
    const auto status = failure_of(std::move(result));
    EXPECT_EQ(status.code, ErrorCode::ArbppInvalidFeature);
    EXPECT_EQ(detail_of(status), text);
    EXPECT_EQ(status.sys, 0u);
    EXPECT_TRUE(status.payload.empty());
    EXPECT_TRUE(device->frames().empty());
}

// How a request fails and the code its operation's future then carries.
struct AsyncFailure {
    const char* what;
    std::function<FakeOutcome()> reply;
    ErrorCode code;
};

inline std::vector<AsyncFailure> async_failures() {
    return {
        {"device error 5", [] { return FakeOutcome::device_error(5); },
         ErrorCode::ArbppInvalidParam},
        {"device error 9 (busy)",
         [] {
             return FakeOutcome::device_error(9, {0, 0});
         },
         ErrorCode::ArbppBusy},
        {"no response", [] { return FakeOutcome::failure(ErrorCode::NoResponse); },
         ErrorCode::NoResponse},
        {"device gone", [] { return FakeOutcome::failure(ErrorCode::DeviceRemoved); },
         ErrorCode::DeviceRemoved},
    };
}

// One asynchronous operation, its result dropped into a code.
struct AsyncOperation {
    const char* name;
    std::function<portix::ErrorStatus()> call;
};

template <class T>
std::function<portix::ErrorStatus()> failing(std::function<portix::future<T>()> call) {
    return [call] { return failure_of(call()); };
}

// Every operation's future fails with its request's own failure.
inline void expect_async_failures(const std::shared_ptr<FakeDevice>& device,
                                  const std::vector<AsyncOperation>& operations) {
    for (const auto& op : operations) {
        for (const auto& failure : async_failures()) {
            SCOPED_TRACE(std::string(op.name) + ": " + failure.what);
            device->script(failure.reply());
            EXPECT_EQ(op.call().code, failure.code);
            EXPECT_EQ(device->scripted_left(), 0u);
        }
    }
}

} // namespace ffbtest::features
