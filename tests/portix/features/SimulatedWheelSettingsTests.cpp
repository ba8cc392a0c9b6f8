// The wheel's settings features against the simulated wheel: values set by
// the host are kept by the wheel, read back, and announced by its events.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/wheel/Feature80A3LegacyAxisResponseCurve.hpp"
#include "features/wheel/Feature80A4AxisResponseCurve.hpp"
#include "features/wheel/Feature80D0CombinedPedals.hpp"
#include "features/wheel/Feature8127DualClutch.hpp"
#include "features/wheel/Feature812cWheelCenterPosition.hpp"
#include "features/wheel/Feature8131CenterSpring.hpp"
#include "features/wheel/Feature8132AxisMapping.hpp"
#include "features/wheel/Feature8133GlobalDamping.hpp"
#include "features/wheel/Feature8134BrakeForce.hpp"
#include "features/wheel/Feature8135PedalStatus.hpp"
#include "features/wheel/Feature8136TorqueLimit.hpp"
#include "features/wheel/Feature8137ConfigurationProfiles.hpp"
#include "features/wheel/Feature8138OperatingRange.hpp"
#include "features/wheel/Feature8139Fluxforce.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"
#include "tests/sim/SimWheelCurves.hpp"
#include "tests/sim/SimWheelProfiles.hpp"
#include "tests/sim/SimWheelTuning.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Bundles one simulated wheel with the curve, tuning and profile stores installed on it, and a
// host-side device that forwards to it; members are built in declaration order, so sim exists
// before the stores are installed and before device is created, and reordering them would hand a
// null sim to those steps.
struct Wheel {
    std::shared_ptr<SimulatedVxpDevice> sim = std::make_shared<SimulatedVxpDevice>();
    std::shared_ptr<SimWheelCurves> curves = install_wheel_curves(*sim);
    std::shared_ptr<SimWheelTuning> tuning = install_wheel_tuning(*sim);
    std::shared_ptr<SimWheelProfiles> profiles = install_wheel_profiles(*sim);
    std::shared_ptr<FakeDevice> device = make_forwarding();
    std::shared_ptr<LabelExecutor> labels = std::make_shared<LabelExecutor>();

    // Runs from the default member initializer of device, so it may only use members declared
    // above device.
    std::shared_ptr<FakeDevice> make_forwarding() {
        auto d = ffbtest::features::make_device();
        d->forward_to(sim);
        return d;
    }
    template <class T>
    std::shared_ptr<T> feature(std::uint16_t id) {
        // A missing id records a test failure but does not stop the test; index 0 is used so the
        // feature can still be built and later checks report what went wrong.
        const auto index = sim->index_of(id);
        EXPECT_TRUE(index.has_value());
        return device->make<T>(id, index.value_or(0));
    }
};

// Converts the simulator's point type to the host's CurvePoint field by field, in order, so stored
// curves can be compared with EXPECT_EQ against the host-side vector.
std::vector<CurvePoint> host_points(const std::vector<SimCurvePoint>& points) {
    std::vector<CurvePoint> out;
    for (const auto& p : points) {
        out.push_back({p.input, p.output});
    }
    return out;
}

// Records save and reload completions as "saved axis status" and "reloaded axis status" strings in
// arrival order, so one comparison checks both content and sequence.
class CurveEvents : public Subscriber<IIFeature80A4AxisResponseCurve::Event> {
public:
    void onSaveComplete(std::uint8_t axis, std::uint8_t status) override {
        calls.push_back("saved " + std::to_string(axis) + " " + std::to_string(status));
    }
    void onReloadComplete(std::uint8_t axis, std::uint8_t status) override {
        calls.push_back("reloaded " + std::to_string(axis) + " " + std::to_string(status));
    }
    std::vector<std::string> calls;
};

TEST(SimulatedWheelSettings, CurvesAreWrittenReadSavedAndReloaded) {
    Wheel w;
    auto curve = w.feature<Feature80A4AxisResponseCurve>(0x80A4);
    CurveEvents events;
    // Events go through the shared label executor; the checks below run right after the calls, so
    // they rely on delivery having happened by then.
    events.subscribe(curve, executor(w.labels));

    const std::vector<CurvePoint> shaped{{0, 0},           {0x2000, 0x1000}, {0x4000, 0x3000},
                                         {0x8000, 0x7000}, {0xC000, 0xB000}, {0xFFFF, 0xFFFF}};
    // The six points go in two pieces, four then two, inside one write on axis 1; EndCurveWrite
    // must report all six stored, which shows that pieces accumulate rather than replace each
    // other.
    ASSERT_TRUE(curve->BeginCurveWrite(1));
    ASSERT_TRUE(curve->WriteCurvePoints({shaped.begin(), shaped.begin() + 4}));
    ASSERT_TRUE(curve->WriteCurvePoints({shaped.begin() + 4, shaped.end()}));
    // Starts at 0xFF so that a status of 0 proves EndCurveWrite wrote it.
    std::uint8_t status = 0xFF;
    std::size_t stored = 0;
    ASSERT_TRUE(curve->EndCurveWrite(&status, &stored));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stored, shaped.size());
    EXPECT_EQ(host_points(w.curves->curve(1)), shaped);
    EXPECT_EQ(w.curves->curve(0), SimWheelCurves::linear()) << "other axes keep theirs";

    CurvePoints read;
    ASSERT_TRUE(curve->ReadCurvePoints(1, 0, static_cast<std::uint8_t>(shaped.size()), &read));
    EXPECT_EQ(read.points, shaped);
    CurveResponse response;
    // Input 0x3000 lies midway between the points at 0x2000 and 0x4000, whose outputs are 0x1000
    // and 0x3000; linear interpolation gives 0x1000 + (0x3000 - 0x1000) / 2 = 0x2000.
    ASSERT_TRUE(curve->GetResponse(1, 0x3000, &response));
    EXPECT_EQ(response.first, 0x3000);
    EXPECT_EQ(response.second, 0x2000) << "halfway between 0x1000 and 0x3000";

    // Save, reset, reload: the reset puts axis 1 back to the linear curve, and the reload must
    // bring back the saved shape rather than the reset one.
    ASSERT_TRUE(curve->SaveCurve(1));
    ASSERT_TRUE(curve->ResetCurve(1));
    EXPECT_EQ(w.curves->curve(1), SimWheelCurves::linear());
    ASSERT_TRUE(curve->ReloadCurve(1));
    EXPECT_EQ(host_points(w.curves->curve(1)), shaped);
    // The reset raises no entry here because CurveEvents records only save and reload completions.
    EXPECT_EQ(events.calls, (std::vector<std::string>{"saved 1 0", "reloaded 1 0"}));
}

TEST(SimulatedWheelSettings, TheWheelRefusesCurvePiecesOutsideAWrite) {
    Wheel w;
    auto curve = w.feature<Feature80A4AxisResponseCurve>(0x80A4);
    // A second object knows nothing of the first one's write.
    auto other = w.feature<Feature80A4AxisResponseCurve>(0x80A4);
    // The test expects the other object's reset of the same axis to end the pending write on the
    // wheel, so the first object's next piece is refused as not allowed.
    ASSERT_TRUE(curve->BeginCurveWrite(0));
    ASSERT_TRUE(other->ResetCurve(0));
    EXPECT_FALSE(curve->WriteCurvePoints({{0, 0}}));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20NotAllowed);
}

TEST(SimulatedWheelSettings, LegacyCurveAndCombinedPedals) {
    Wheel w;
    auto legacy = w.feature<Feature80A3LegacyAxisResponseCurve>(0x80A3);
    // Writes legacy settings for axis 2; the read-back checks only value1 and flag.
    ASSERT_TRUE(legacy->SetCurve(2, LegacyCurveSettings{100, 1, 2, true}));
    LegacyCurveSettings settings;
    ASSERT_TRUE(legacy->GetCurve(2, &settings));
    EXPECT_EQ(settings.value1, 100);
    EXPECT_TRUE(settings.flag);
    int output = 0;
    ASSERT_TRUE(legacy->GetResponse(2, 0x1000, &output));
    EXPECT_EQ(output, 0x2000);
    // Axis 7 is outside the axes the wheel knows, and the failure is reported through
    // last_error_status rather than a return code.
    EXPECT_FALSE(legacy->GetCurve(7, &settings)) << "no such axis";
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20OutOfRange);

    auto pedals = w.feature<Feature80D0CombinedPedals>(0x80D0);
    struct Events : Subscriber<IIFeature80D0CombinedPedals::Event> {
        void onCombinedPedalsChanged(bool on) override { calls.push_back(on); }
        std::vector<bool> calls;
    } events;
    events.subscribe(pedals, executor(w.labels));
    // Combined pedals start off, so the single true entry comes from SetCombinedPedals(1) alone.
    EXPECT_FALSE(pedals->IsCombinedPedalsEnabled());
    pedals->SetCombinedPedals(1);
    EXPECT_TRUE(pedals->IsCombinedPedalsEnabled());
    EXPECT_EQ(events.calls, std::vector<bool>{true});
}

TEST(SimulatedWheelSettings, TuningValuesRoundTripWithChangeEvents) {
    Wheel w;
    auto spring = w.feature<Feature8131CenterSpring>(0x8131);
    auto damping = w.feature<Feature8133GlobalDamping>(0x8133);
    auto brake = w.feature<Feature8134BrakeForce>(0x8134);
    auto torque = w.feature<Feature8136TorqueLimit>(0x8136);
    auto range = w.feature<Feature8138OperatingRange>(0x8138);
    auto flux = w.feature<Feature8139Fluxforce>(0x8139);
    struct Events : Subscriber<IIFeature8139Fluxforce::Event>,
                    Subscriber<IIFeature8138OperatingRange::Event> {
        void onGainKFUpdated(std::uint16_t v) override {
            calls.push_back("KF " + std::to_string(v));
        }
        void onGainFXUpdated(std::uint16_t v) override {
            calls.push_back("FX " + std::to_string(v));
        }
        void operatingRangeUpdated(std::uint16_t v) override {
            calls.push_back("range " + std::to_string(v));
        }
        std::vector<std::string> calls;
    } events;
    // Both Subscriber bases declare subscribe, so each call names its base; an unqualified call
    // would be ambiguous.
    events.Subscriber<IIFeature8139Fluxforce::Event>::subscribe(flux, executor(w.labels));
    events.Subscriber<IIFeature8138OperatingRange::Event>::subscribe(range, executor(w.labels));

    // One variable is reused for every read-back, so each check sees only the value from the get
    // just before it.
    std::uint16_t v = 0;
    ASSERT_TRUE(spring->setCenterSpring(0x0102));
    ASSERT_TRUE(spring->getCenterSpring(&v));
    EXPECT_EQ(v, 0x0102);
    ASSERT_TRUE(damping->setGlobalDamping(0x0304));
    ASSERT_TRUE(damping->getGlobalDamping(&v));
    EXPECT_EQ(v, 0x0304);
    ASSERT_TRUE(brake->setMaxLoadPoint(0x0506));
    ASSERT_TRUE(brake->getMaxLoadPoint(&v));
    EXPECT_EQ(v, 0x0506);
    ASSERT_TRUE(torque->setTorqueLimit(0x0708));
    ASSERT_TRUE(torque->getTorqueLimit(&v));
    EXPECT_EQ(v, 0x0708);
    ASSERT_TRUE(flux->setGainKF(11));
    ASSERT_TRUE(flux->setGainFX(22));
    ASSERT_TRUE(flux->getGainKF(&v));
    EXPECT_EQ(v, 11);
    ASSERT_TRUE(flux->getGainFX(&v));
    EXPECT_EQ(v, 22);

    ASSERT_TRUE(range->setOperatingRange(540));
    ASSERT_TRUE(range->getOperatingRange(&v));
    EXPECT_EQ(v, 540);
    // Counts requests to the wheel before the refused set, so the check after it can show how many
    // were sent for it.
    const auto sent = w.sim->request_count();
    EXPECT_FALSE(range->setOperatingRange(1080)) << "above the wheel's 900";
    EXPECT_EQ(w.sim->request_count(), sent + 1) << "the bounds only";
    // The refused range leaves the wheel's stored value at the earlier 540.
    EXPECT_EQ(w.tuning->value(SimWheelTuning::kOperatingRangeId), 540);
    // Only Fluxforce and operating range are subscribed, so spring, damping, brake and torque
    // changes add nothing, and the refused 1080 adds no range entry.
    EXPECT_EQ(events.calls, (std::vector<std::string>{"KF 11", "FX 22", "range 540"}));
}

TEST(SimulatedWheelSettings, DualClutchAndCentrePosition) {
    Wheel w;
    auto clutch = w.feature<Feature8127DualClutch>(0x8127);
    struct Events : Subscriber<IIFeature8127DualClutch::Report> {
        void OnSettingsChanged(bool a, int va, int vb, bool b,
                               IIFeature8127DualClutch::DualClutchState s, bool c) override {
            // Each argument becomes digits in order; bools print as 1 or 0, so the expected
            // "145021" reads a=1, va=4, vb=5, b=0, state 2, c=1.
            calls.push_back(std::to_string(a) + std::to_string(va) + std::to_string(vb) +
                            std::to_string(b) + std::to_string(static_cast<int>(s)) +
                            std::to_string(c));
        }
        std::vector<std::string> calls;
    } events;
    events.subscribe(clutch, executor(w.labels));
    ASSERT_TRUE(clutch->setSettings(true, 4, 5, false));
    // flagB starts true so that reading false proves getSettings wrote it.
    bool flagA = false, flagB = true;
    int valueA = 0, valueB = 0;
    ASSERT_TRUE(clutch->getSettings(&flagA, &valueA, &valueB, &flagB));
    EXPECT_TRUE(flagA);
    EXPECT_EQ(valueA, 4);
    EXPECT_EQ(valueB, 5);
    EXPECT_FALSE(flagB);
    EXPECT_EQ(events.calls, std::vector<std::string>{"145021"});
    std::uint32_t value = 0;
    ASSERT_TRUE(clutch->getValue(0, &value));
    // The simulated wheel returns this fixed value at index 0.
    EXPECT_EQ(value, 0x01020304u);

    auto center = w.feature<Feature812cWheelCenterPosition>(0x812C);
    // Moves the wheel's current position on the simulator side, which getPosition then reads back.
    w.tuning->set_position(0x7F00);
    std::uint16_t position = 0;
    ASSERT_TRUE(center->getPosition(&position));
    EXPECT_EQ(position, 0x7F00);
    ASSERT_TRUE(center->setCenterPosition(0x7F00));
    ASSERT_TRUE(center->getCenterPosition(&position));
    EXPECT_EQ(position, 0x7F00);
    // Reset returns the stored center to the simulator's default, not to the value set just
    // before.
    ASSERT_TRUE(center->resetCenterPosition());
    EXPECT_EQ(w.tuning->center(), SimWheelTuning::kDefaultCenter);
}

TEST(SimulatedWheelSettings, MappingPedalsAndNamedProfiles) {
    Wheel w;
    auto mapping = w.feature<Feature8132AxisMapping>(0x8132);
    struct Events : Subscriber<IIFeature8132AxisMapping::Event>,
                    Subscriber<IIFeature8137ConfigurationProfiles::Event> {
        void OnReportAxisUpdated(std::uint8_t axis, std::uint8_t to) override {
            calls.push_back("axis " + std::to_string(axis) + " " + std::to_string(to));
        }
        void OnStatusChanged(std::uint8_t profile, std::uint8_t status) override {
            calls.push_back("profile " + std::to_string(profile) + " " + std::to_string(status));
        }
        std::vector<std::string> calls;
    } events;
    events.Subscriber<IIFeature8132AxisMapping::Event>::subscribe(mapping, executor(w.labels));
    ASSERT_TRUE(mapping->setAxisMapping(2, 3));
    std::uint8_t to = 0;
    ASSERT_TRUE(mapping->getAxisMapping(2, &to));
    EXPECT_EQ(to, 3);
    // The mapping is kept in the simulator's profile store, not just echoed back by the host
    // feature.
    EXPECT_EQ(w.profiles->mapping(2), 3);

    auto pedals = w.feature<Feature8135PedalStatus>(0x8135);
    // Pedal states are set on the simulator and must come back in the same order through
    // getPedalStatus.
    w.profiles->set_pedals({{0, 1}, {2, 0}});
    std::vector<IIFeature8135PedalStatus::PedalState> states;
    ASSERT_TRUE(pedals->getPedalStatus(&states));
    EXPECT_EQ(states, (std::vector<IIFeature8135PedalStatus::PedalState>{{0, 1}, {2, 0}}));

    auto profiles = w.feature<Feature8137ConfigurationProfiles>(0x8137);
    // Subscribed only after the mapping change, so that change does not reach OnStatusChanged.
    events.Subscriber<IIFeature8137ConfigurationProfiles::Event>::subscribe(profiles,
                                                                            executor(w.labels));
    ASSERT_TRUE(profiles->setProfileName(3, "Rally"));
    IIFeature8137ConfigurationProfiles::ProfileName name;
    ASSERT_TRUE(profiles->getProfileName(3, &name));
    EXPECT_EQ(name.name, "Rally");
    EXPECT_EQ(w.profiles->profile_name(3), "Rally");
    ASSERT_TRUE(profiles->selectProfile(3));
    IIFeature8137ConfigurationProfiles::ProfileStatus status;
    ASSERT_TRUE(profiles->getStatus(&status));
    EXPECT_EQ(status.profile, 3);
    std::uint8_t count = 0;
    std::vector<IIFeature8137ConfigurationProfiles::ProfileFlags> flags;
    // The middle output is passed as nullptr because the test does not read it.
    ASSERT_TRUE(profiles->getInfo(&count, nullptr, &flags));
    EXPECT_EQ(count, 3);
    ASSERT_EQ(flags.size(), 3u);
    // Profile 3 is selected and the test expects it at flags[2], so flags are indexed from zero
    // while profile numbers here start at one.
    EXPECT_TRUE(flags[2].flag1) << "the active profile";
    EXPECT_FALSE(flags[0].flag1);
    // Naming profile 3 adds no entry; only the selection raises a status change, reported as
    // profile 3 with status 1.
    EXPECT_EQ(events.calls, (std::vector<std::string>{"axis 2 3", "profile 3 1"}));
}

} // namespace
} // namespace ffbtest::features
