// Every report the ticks write for a full table of mixed effects, compared
// with a fingerprint of the reports as the ticks wrote them when the figures
// were first checked: any change to the synthesis that moves one output byte
// shows here.
#include "tests/legacy_driver/MixedEffectRig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace ffbtest::legacy::mixed {
namespace {

struct Expected {
    uint64_t hash;
    uint32_t reports;
};

TEST(TickOutput, SixtyFourMixedEffectsWriteTheSameReports) {
    const std::map<std::string, Expected> expected = {
        {"hi-res wheel", {0x654A0BAA1A0A3C10ull, 401}},
        {"low-res wheel", {0x1A4084D0E10A9A54ull, 396}},
        {"joystick", {0xDD10E72D7E3F1DC7ull, 402}},
        {"flight controller", {0xDD7661785A41D77Dull, 400}},
        {"rumble", {0x0A51AC5B55212E49ull, 400}},
    };
    for (const Kind& kind : EveryKind()) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<Rig> rig = kind.make();
        rig->Load();
        CVForceDevice& device = rig->Device();
        int changed = 0;
        // Mostly 8 ms steps, with the odd late or early tick and one long
        // pause; on the way some effects change parameters, direction or
        // gain while they play, some stop and start again, and the device
        // gain changes.
        for (int tick = 0; tick < 400; ++tick) {
            uint32_t step = 8;
            if (tick % 17 == 5)
                step = 9;
            else if (tick % 23 == 7)
                step = 7;
            else if (tick == 250)
                step = 700;
            rig->Tick(step);
            if (tick == 120) {
                for (int i = 0; i < 64; i += 3) {
                    // The parameters of another effect of the same type:
                    // other magnitudes, periods, phases, directions, gains.
                    const int other = (i + 24) % 64;
                    EffectBuilder b;
                    DWORD iterations = 1;
                    const DWORD type = Describe(other, b, iterations);
                    EffectBuilder same;
                    if (Describe(i, same, iterations) != type || AxisCount(i) != AxisCount(other))
                        continue;
                    ++changed;
                    ASSERT_EQ(S_OK, device.DownloadEffect(type, &rig->handles[i], b.Get(),
                                                          EffectBuilder::kAllParameters));
                }
                for (int i = 3; i < 64; i += 7) {
                    if (AxisCount(i) != 2)
                        continue;
                    EffectBuilder b;
                    DWORD iterations = 1;
                    const DWORD type = Describe(i, b, iterations);
                    b.Polar((i * 9001) % 36000).Gain(10000);
                    ASSERT_EQ(S_OK, device.DownloadEffect(type, &rig->handles[i], b.Get(),
                                                          DIEP_DIRECTION | DIEP_GAIN));
                }
            }
            if (tick == 200) {
                for (int i = 2; i < 64; i += 9)
                    ASSERT_EQ(S_OK, device.StopEffect(rig->handles[i]));
                ASSERT_EQ(S_OK, device.SetGain(6500));
            }
            if (tick == 300) {
                for (int i = 2; i < 64; i += 9)
                    ASSERT_EQ(S_OK, device.StartEffect(rig->handles[i], 0, 1));
                ASSERT_EQ(S_OK, device.SetGain(10000));
            }
        }
        EXPECT_GT(changed, 8) << "too few effects changed their parameters";
        const Expected& want = expected.at(kind.name);
        EXPECT_EQ(want.reports, rig->print.reports);
        EXPECT_EQ(want.hash, rig->print.hash) << std::hex << rig->print.hash;
    }
}

} // namespace
} // namespace ffbtest::legacy::mixed
