// What the wheel feature tests share: the frames a feature sends with the
// scripted device's software id 1, replies of exact length, the ways a request
// fails, and an executor that runs each event at once and keeps its label.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ErrorCode.hpp"
#include "core/IExecutor.hpp"
#include "core/LastError.hpp"
#include "core/executor.hpp"
#include "tests/portix/features/FeatureTestDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

namespace ffbtest::features {

using ffbtest::features::Bytes;
using portix::ErrorCode;

// The request frame of `function` of the feature at `index`: report id 0x10,
// or 0x11 once longer than a short report.
inline Bytes request_frame(std::uint8_t index, std::uint8_t function, Bytes params = {}) {
    Bytes frame{0x10, 0xFF, index, static_cast<std::uint8_t>((function << 4) | 0x01)};
    frame.insert(frame.end(), params.begin(), params.end());
    if (frame.size() > 7) {
        frame[0] = 0x11;
    }
    return frame;
}

// A reply carrying exactly `payload` after the header, as a wheel that sends
// short reports would.
inline FakeOutcome exact_reply(Bytes payload) {
    return FakeOutcome::payload(std::move(payload), false);
}

// A well-formed reply from the feature at another index.
inline FakeOutcome reply_from_index(std::uint8_t index, std::uint8_t function) {
    return FakeOutcome::frame(
        frames::pad_report({0x11, 0xFF, index, static_cast<std::uint8_t>((function << 4) | 0x01)}));
}

// The failures every operation reports as the request's own.
struct RequestFailure {
    const char* what;
    std::function<FakeOutcome(std::uint8_t index, std::uint8_t function)> reply;
    ErrorCode code;
};

inline std::vector<RequestFailure> request_failures() {
    return {
        {"device error", [](std::uint8_t, std::uint8_t) { return FakeOutcome::device_error(5); },
         ErrorCode::Vxp20NotAllowed},
        {"reply of another feature index",
         [](std::uint8_t index, std::uint8_t function) {
             return reply_from_index(static_cast<std::uint8_t>(index + 1), function);
         },
         ErrorCode::Failure},
        {"reply shorter than a report",
         [](std::uint8_t, std::uint8_t) {
             return FakeOutcome::frame({0x10, 0xFF});
         },
         ErrorCode::CommandResponseTooShort},
    };
}

// One operation of a feature as the failure tables call it: the function its
// (last) request uses, and the call itself.
struct Operation {
    const char* name;
    std::uint8_t function;
    std::function<bool()> call;
    // Requests it makes before the one that fails, answered with these payloads.
    std::vector<Bytes> before = {};
};

// Every operation fails with the request's own reason for every failure.
inline void expect_request_failures(const std::shared_ptr<ffbtest::features::FakeDevice>& device,
                                    std::uint8_t index, const std::vector<Operation>& operations) {
    for (const auto& op : operations) {
        for (const auto& failure : request_failures()) {
            SCOPED_TRACE(std::string(op.name) + ": " + failure.what);
            for (const auto& payload : op.before) {
                device->script(FakeOutcome::payload(payload));
            }
            device->script(failure.reply(index, op.function));
            portix::set_last_error_code(ErrorCode::Success);
            EXPECT_FALSE(op.call());
            EXPECT_EQ(portix::last_error_status().code, failure.code);
            EXPECT_EQ(device->scripted_left(), 0u);
        }
    }
}

// Runs every posted job at once, keeping its label.
class LabelExecutor : public portix::IExecutor {
public:
    void post(portix::job j) override {
        {
            std::lock_guard<std::mutex> lock(labels_mutex_);
            labels_.push_back(j.name());
        }
        j.run();
    }
    std::vector<std::string> labels() {
        std::lock_guard<std::mutex> lock(labels_mutex_);
        return labels_;
    }

private:
    std::mutex labels_mutex_; // guards labels_
    std::vector<std::string> labels_;
};

} // namespace ffbtest::features
