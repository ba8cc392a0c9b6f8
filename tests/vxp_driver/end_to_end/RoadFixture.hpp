// The driver played through its COM methods on a simulated wheel, on either
// road: the wheel reached over a scriptable system bus (UsbRoad) or over the
// Windows HID bus and a named pipe (PipeRoad).
#pragma once

#include "tests/vxp_driver/EffectDescription.hpp"
#include "tests/vxp_driver/end_to_end/DriverOnRoad.hpp"
#include "tests/vxp_driver/end_to_end/PipeRoad.hpp"
#include "tests/vxp_driver/end_to_end/SimulatedWheel.hpp"
#include "tests/vxp_driver/end_to_end/UsbRoad.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ffbtest::vxp {

using Texts = std::vector<std::string>;

template <class Road>
class RoadTest : public ::testing::Test {
protected:
    static constexpr DWORD kExternalId = 3;

    // A wheel on the road, then the driver, then DeviceID; paired.
    void start_with_wheel() {
        road.plug(wheel, false);
        driver.emplace();
        ASSERT_EQ(driver->announce(kExternalId, Road::kPath), S_OK);
        wait_paired();
    }
    // The driver and DeviceID, with no wheel yet.
    void start_without_wheel() {
        driver.emplace();
        ASSERT_EQ(driver->announce(kExternalId, Road::kPath), S_OK);
        driver->drain();
    }

    void TearDown() override { driver.reset(); }

    void wait_paired() {
        ASSERT_TRUE(eventually([&] {
            road.settle();
            return driver->paired();
        }));
        driver->drain();
    }
    void wait_unpaired() {
        ASSERT_TRUE(eventually([&] { return !driver->paired(); }));
    }

    // A new wheel (empty effect table) in place of the old one.
    void replug() {
        road.unplug();
        wait_unpaired();
        wheel = std::make_shared<SimulatedWheel>();
        seen_ = 0;
        road.plug(wheel);
        wait_paired();
    }

    IDirectInputEffectDriver& di() { return driver->driver(); }

    // DownloadEffect, handled on the driver thread before it returns.
    HRESULT download(DWORD effect_id, EffectDescription& description, DWORD* handle,
                     DWORD flags = kAllParameters) {
        const HRESULT result =
            di().DownloadEffect(kExternalId, effect_id, handle, description.get(), flags);
        driver->drain();
        return result;
    }
    template <class Call>
    HRESULT handled(Call call) {
        const HRESULT result = call(di());
        driver->drain();
        return result;
    }

    // The frames of feature 0x8123 the wheel received since the last call.
    Texts new_frames() {
        const auto frames = wheel->force_frames();
        Texts texts;
        for (std::size_t i = seen_; i < frames.size(); ++i) {
            texts.push_back(frames[i].text());
        }
        seen_ = frames.size();
        return texts;
    }
    void forget_frames() { new_frames(); }

    DWORD status(DWORD handle) {
        DWORD value = 0xEEEE;
        EXPECT_EQ(di().GetEffectStatus(kExternalId, handle, &value), S_OK);
        return value;
    }

    Road road;
    std::shared_ptr<SimulatedWheel> wheel = std::make_shared<SimulatedWheel>();
    std::optional<DriverOnRoad> driver;

private:
    std::size_t seen_ = 0;
};

} // namespace ffbtest::vxp
