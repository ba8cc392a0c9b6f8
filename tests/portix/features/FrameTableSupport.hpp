// Request-frame tables of the device information, firmware-update, power,
// lighting and host feature tests: each row calls one operation on a fresh
// fake device whose replies are scripted, and lists every frame it must send.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "core/executor.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {

template <class F>
struct FrameCase {
    const char* operation;
    std::function<bool(F&)> call;
    // Padded payloads answering the requests, in order.
    std::vector<Bytes> replies;
    std::vector<Bytes> frames;
    // Cache mode of every request of the row.
    int cache_mode = 0;
};

template <class F>
void expect_frames(int feature_id, std::uint8_t index, const std::vector<FrameCase<F>>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        auto device = make_device();
        auto feature = device->make<F>(feature_id, index);
        ASSERT_TRUE(feature);
        device->script_payloads(c.replies);
        EXPECT_TRUE(c.call(*feature));
        EXPECT_EQ(device->frames(), c.frames);
        for (const auto& r : device->requests()) {
            EXPECT_EQ(r.cache_mode, c.cache_mode);
        }
        EXPECT_EQ(device->scripted_left(), 0u);
    }
}

// Subscribes to the events of E of one feature with an executor that runs
// each job at once and keeps its label.
template <class E>
struct EventProbe : portix::Subscriber<E> {
    std::shared_ptr<LabelExecutor> labels = std::make_shared<LabelExecutor>();

    template <class P>
    void attach(const std::shared_ptr<P>& producer) {
        this->subscribe(producer, portix::executor(labels));
    }
};

} // namespace ffbtest::features
