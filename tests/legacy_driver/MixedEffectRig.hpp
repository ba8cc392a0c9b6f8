#pragma once
// A device of each kind with a full table of 64 mixed effects, whose
// simulation thread is ticked by hand on its own clock and records every
// report it writes instead of sending it.
#include "legacy_driver/devices/CVForceDevice.hpp"
#include "legacy_driver/devices/DeviceModels.hpp"
#include "legacy_driver/devices/models/CVHaskelWheelDevice.hpp"
#include "legacy_driver/devices/models/CVIslindJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVKrandelRumbleDevice.hpp"
#include "legacy_driver/devices/models/CVPellithJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVZephalWheelDevice.hpp"
#include "legacy_driver/simulation/CIslindSimThread.hpp"
#include "legacy_driver/simulation/CJoystickSimThread.hpp"
#include "legacy_driver/simulation/CKrandelRumbleSimThread.hpp"
#include "legacy_driver/simulation/CWheelSimThread.hpp"
#include "legacy_driver/simulation/ISimClock.hpp"
#include "tests/legacy_driver/EffectBuilder.hpp"
#include "tests/legacy_driver/SimulatedLegacyDevice.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ffbtest::legacy::mixed {

class StepClock : public ISimClock {
public:
    uint32_t Now() override { return now; }
    uint32_t now = 1000;
};

// FNV-1a over every written report, its length first.
struct Fingerprint {
    void Add(const uint8_t* bytes, uint32_t length) {
        Mix(length);
        for (uint32_t i = 0; i < length; ++i)
            Mix(bytes[i]);
        ++reports;
    }
    void Mix(uint32_t value) {
        hash ^= value;
        hash *= 0x100000001B3ull;
    }
    uint64_t hash = 0xCBF29CE484222325ull;
    uint32_t reports = 0;
};

// A thread of the given kind whose writes are recorded instead of sent (and
// cost no time).
template <typename Thread>
class Recording : public Thread {
public:
    Recording(CVDevice* device, Fingerprint& print) : Thread(device), m_print(print) {}
    int WriteReport(uint8_t* buffer, uint32_t length) override {
        buffer[0] = this->GetDevice()->GetOutputReportId();
        m_print.Add(buffer, length);
        return 1;
    }

private:
    Fingerprint& m_print;
};

inline constexpr DWORD ForceTypes[] = {0, 1, 2, 3, 4, 5, 6, 256};

// The i-th effect of the table: every force type, conditions (spring, and
// damper, inertia and friction) in between, polar, one-axis and two-axis
// cartesian directions, envelopes, start delays, finite durations with
// repeats, and a spread of gains, magnitudes, offsets, phases and periods.
// The magnitudes are small so that the sum keeps moving within -127..127.
// Returns the effect type; iterations is the count to start it with.
inline DWORD Describe(int i, EffectBuilder& b, DWORD& iterations) {
    const int direction = i % 3;
    if (direction == 0)
        b.Polar((i * 4567) % 36000);
    else if (direction == 1)
        b.Cartesian({EffectBuilder::Axis(i % 2)}, {i % 4 == 1 ? -3 : 5});
    else
        b.Cartesian({EffectBuilder::Axis(1), EffectBuilder::Axis(0)}, {(i * 37) % 200 - 100, i});
    b.Gain(4000 + (i * 997) % 6001);
    if (i % 4 == 0)
        b.Envelope(2000 + i * 50, 40 + i, 500, 60 + i * 2);
    if (i % 5 == 0)
        b.StartDelayMs(i * 3);
    iterations = 1;
    if (i % 6 == 1) {
        b.DurationMs(300 + i * 11);
        iterations = i % 12 == 1 ? INFINITE : 3;
    }
    if (i % 9 == 4) {
        // A condition: one block per axis.
        struct TwoConditions {
            DICONDITION axis[2];
        } c{};
        for (int a = 0; a < 2; ++a)
            c.axis[a] = {(i * 131) % 4000 - 2000,
                         3000 + i * 50,
                         2500 + i * 40,
                         static_cast<DWORD>(4000 + i * 30),
                         static_cast<DWORD>(5000 + i * 20),
                         i * 10};
        b.Cartesian({EffectBuilder::Axis(0), EffectBuilder::Axis(1)}, {1, 0});
        b.TypeSpecific(c);
        return 7 + static_cast<DWORD>(i % 4);
    }
    const DWORD type = ForceTypes[i % 8];
    const LONG magnitude = 40 + (i * 53) % 260;
    switch (type) {
    case 0:
        b.TypeSpecific(DICONSTANTFORCE{i % 2 == 0 ? magnitude : -magnitude});
        break;
    case 1:
        b.DurationMs(200 + i * 7);
        b.TypeSpecific(DIRAMPFORCE{-magnitude, magnitude * 2});
        break;
    case 256: {
        static LONG samples[4] = {1000, -1000, 500, 0};
        b.TypeSpecific(DICUSTOMFORCE{1, 4000, 4, samples});
        break;
    }
    default: {
        const DWORD periods[] = {10000, 20000, 45000, 100000, 333000, 1000000, INFINITE};
        b.TypeSpecific(DIPERIODIC{static_cast<DWORD>(magnitude), (i % 3 - 1) * 30,
                                  static_cast<DWORD>((i * 2711) % 36000), periods[i % 7]});
        break;
    }
    }
    return type;
}

// Directions must keep the axis count of the effect's first download.
inline DWORD AxisCount(int i) {
    return i % 9 == 4 || i % 3 != 1 ? 2 : 1;
}

class Rig {
public:
    virtual ~Rig() = default;
    virtual CVForceDevice& Device() = 0;
    virtual CSimThread& Thread() = 0;

    // Downloads and starts the 64 effects of the table.
    void Load() {
        ASSERT_EQ(S_OK, Device().SendForceFeedbackCommand(DISFFC_SETACTUATORSON));
        for (int i = 0; i < 64; ++i) {
            EffectBuilder b;
            DWORD iterations = 1;
            const DWORD type = Describe(i, b, iterations);
            ASSERT_EQ(S_OK, Device().DownloadEffect(type, &handles[i], b.Get(),
                                                    EffectBuilder::kAllParameters));
            // The device gives its conditions its own simulation thread; the
            // thread here is not the device's, so it is handed over as the
            // device would.
            if (conditionsHaveOwner && type >= 7 && type <= 10)
                Device().GetEffect(handles[i] - 1)->SetOwner(&Thread());
            ASSERT_EQ(S_OK, Device().StartEffect(handles[i], 0, iterations));
        }
    }
    void Tick(uint32_t ms) {
        clock.now += ms;
        Thread().Tick();
    }

    StepClock clock;
    Fingerprint print;
    bool conditionsHaveOwner = true;
    uint32_t handles[64] = {};
};

template <typename DeviceClass, typename ThreadClass>
class RigOf : public Rig {
public:
    RigOf(uint16_t product, bool owned) : sim(product) {
        conditionsHaveOwner = owned;
        EXPECT_EQ(S_OK, device.GetInput()->Open(0));
        thread = std::make_unique<Recording<ThreadClass>>(&device, print);
        thread->SetClock(&clock);
    }
    CVForceDevice& Device() override { return device; }
    CSimThread& Thread() override { return *thread; }

private:
    SimulatedLegacyDevice sim;
    DeviceClass device;
    std::unique_ptr<Recording<ThreadClass>> thread;
};

struct Kind {
    const char* name;
    std::function<std::unique_ptr<Rig>()> make;
};

template <typename DeviceClass, typename ThreadClass>
Kind KindOf(const char* name, uint16_t product, bool conditionsHaveOwner = true) {
    return {name, [product, conditionsHaveOwner] {
                return std::unique_ptr<Rig>(
                    new RigOf<DeviceClass, ThreadClass>(product, conditionsHaveOwner));
            }};
}

// One device of every kind; the flight controller gives its conditions no
// owner.
inline std::vector<Kind> EveryKind() {
    return {
        KindOf<CVZephalWheelDevice, CWheelSimThread>("hi-res wheel",
                                                     DeviceModels::Zephal.productId),
        KindOf<CVHaskelWheelDevice, CWheelSimThread>("low-res wheel",
                                                     DeviceModels::Haskel.productId),
        KindOf<CVPellithJoystickDevice, CJoystickSimThread>("joystick",
                                                            DeviceModels::Pellith.productId),
        KindOf<CVIslindJoystickDevice, CIslindSimThread>("flight controller",
                                                         DeviceModels::Islind.productId, false),
        KindOf<CVKrandelRumbleDevice, CKrandelRumbleSimThread>("rumble",
                                                               DeviceModels::Krandel.productId),
    };
}

} // namespace ffbtest::legacy::mixed
