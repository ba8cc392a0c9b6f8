/*
 * Tests the legacy force-feedback COM module through its entry points. DllGetClassObject hands out
 * class factories for the entries of LegacyClassTable, whose objects are either the IKVJoyForceAPI
 * parameter object or IDirectInputEffectDriver drivers. Each driver test first builds a
 * SimulatedLegacyDevice for a product id, creates the driver through Make, and announces external
 * id 0 with DeviceID, because effect calls on an id without a device are refused. Effects are
 * built with EffectBuilder and checked through their handles, GetForceFeedbackState and the
 * reports the simulated device records. The threading tests lock the device mutex themselves and
 * use a BoundedThread to show that a call waits until Unlock.
 */
#include "legacy_driver/com/CFFDrv.hpp"
#include "legacy_driver/com/CKVJoyForceAPI.hpp"
#include "legacy_driver/com/LegacyClassTable.hpp"
#include "legacy_driver/com/LegacyModule.hpp"
#include "legacy_driver/devices/DeviceModels.hpp"
#include "legacy_driver/devices/models/CVIslindJoystickDevice.hpp"
#include "legacy_driver/simulation/CIslindSimThread.hpp"
#include "tests/common/BoundedThread.hpp"
#include "tests/common/Present.hpp"
#include "tests/legacy_driver/ComOwner.hpp"
#include "tests/legacy_driver/EffectBuilder.hpp"
#include "tests/legacy_driver/EscapeBlock.hpp"
#include "tests/legacy_driver/SimulatedLegacyDevice.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace ffbtest::legacy {
namespace {

using namespace std::chrono_literals;

// STDAPI gives this declaration C linkage, so the calls below reach the module's own class-object
// entry point.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

// Every parameter plus DIEP_START, so a single download also asks for the effect to be started at
// once.
constexpr DWORD StartAll = EffectBuilder::kAllParameters | DIEP_START;

// Indexes into LegacyClassTable::Entries() for the objects these tests build by name; the other
// indexes are reached only by the loop in EveryTableEntryMakesItsObject.
enum Entry : size_t { ForceApi = 0, Krandel = 3, Pellith = 4, Islind = 17, LegacyWheel = 18 };

using Driver = ComOwner<IDirectInputEffectDriver>;

// Gets the class factory of a table entry and asks it for iid. Failures are recorded as non-fatal
// expectations and leave the returned ComOwner empty, so callers check it with ASSERT_TRUE before
// use; without a factory, CreateInstance is never called.
template <typename T>
ComOwner<T> Make(size_t entry, REFIID iid) {
    ComOwner<IClassFactory> factory;
    EXPECT_EQ(S_OK, DllGetClassObject(LegacyClassTable::Entries()[entry].clsid, IID_IClassFactory,
                                      factory.Put()));
    ComOwner<T> object;
    if (factory) {
        EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, iid, object.Put()));
    }
    return object;
}

Driver MakeDriver(size_t entry) {
    return Make<IDirectInputEffectDriver>(entry, IID_IDirectInputEffectDriver);
}

// Casts the interface back to CFFDrv to reach the device slot of an external id. This is only
// valid for drivers built on CFFDrv, and the tests rely on it giving nullptr for an id that was
// never opened, failed to open or was removed.
CVForceDevice* DeviceOf(const Driver& driver, DWORD id = 0) {
    return static_cast<CFFDrv*>(driver.Get())->GetDevice(id);
}

// The device of that id, which the test goes on to use.
CVForceDevice* OpenedDevice(const Driver& driver, DWORD id = 0) {
    return present(DeviceOf(driver, id), "device " + std::to_string(id));
}

// The force-feedback state of device 0.
DIDEVICESTATE StateOf(const Driver& driver) {
    // dwSize must be the full record size, since a shorter record is refused unwritten (see
    // AShortStateRecordIsRefusedAndLeftUnwritten).
    DIDEVICESTATE state{};
    state.dwSize = sizeof state;
    EXPECT_EQ(S_OK, driver->GetForceFeedbackState(0, &state));
    return state;
}

// A constant force, as DirectInput downloads it.
EffectBuilder ConstantForce(LONG magnitude) {
    EffectBuilder effect;
    effect.TypeSpecific(DICONSTANTFORCE{magnitude});
    return effect;
}

// One driver kind for the parameterised test: a name for traces and test names, the table entry
// that makes its driver, and the product id the simulated device answers with.
struct KindCase {
    const char* name;
    size_t entry;
    uint16_t product;
    // Bytes from report byte 0 of the force report for full force toward +X.
    std::vector<uint8_t> fullX;
    // Bytes from report byte 0 once every force is gone.
    std::vector<uint8_t> released;
};

// Its parameters come from the INSTANTIATE_TEST_SUITE_P list below.
class DriverKinds : public ::testing::TestWithParam<KindCase> {};

// Factories are given only for IID_IClassFactory and only for CLSIDs in the table, and every
// refusal clears the out pointer. The ForceApi factory makes IKVJoyForceAPI alone, and that object
// does not answer as an effect driver either.
TEST(ClassFactory, HandsOutFactoriesForTheTableOnly) {
    // Starts non-null so the test can see that the refusal writes nullptr.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE,
              DllGetClassObject(LegacyClassTable::Entries()[Pellith].clsid, IID_IUnknown, &out));
    EXPECT_EQ(nullptr, out);
    const CLSID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(unknown, IID_IClassFactory, &out));

    ComOwner<IClassFactory> factory;
    ASSERT_EQ(S_OK, DllGetClassObject(LegacyClassTable::Entries()[ForceApi].clsid,
                                      IID_IClassFactory, factory.Put()));
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE,
              factory->CreateInstance(nullptr, IID_IDirectInputEffectDriver, &object));
    EXPECT_EQ(nullptr, object);
    ComOwner<IKVJoyForceAPI> api;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IKVJoyForceAPI, api.Put()));
    EXPECT_EQ(E_NOINTERFACE, api->QueryInterface(IID_IDirectInputEffectDriver, &object));
    // Reset gives the remaining reference count; 0 means the single reference was the last and the
    // object is gone.
    EXPECT_EQ(0u, api.Reset());
    factory.Reset();
    EXPECT_EQ(S_FALSE, DllCanUnloadNow());
}

// Entry 0 is the ForceApi object, so the loop starts at 1; each other entry must give a driver
// that does not also answer as IKVJoyForceAPI and that is freed when its only reference is
// dropped.
TEST(ClassFactory, EveryTableEntryMakesItsObject) {
    ASSERT_EQ(19u, LegacyClassTable::Entries().size());
    for (size_t i = 1; i < LegacyClassTable::Count; ++i) {
        Driver driver = MakeDriver(i);
        ASSERT_TRUE(driver) << i;
        void* other = nullptr;
        EXPECT_EQ(E_NOINTERFACE, driver->QueryInterface(IID_IKVJoyForceAPI, &other)) << i;
        EXPECT_EQ(0u, driver.Reset()) << i;
    }
}

// A dwSize of 12, short of the 16-byte record, is refused with nothing written; the full record
// gets the same value in each of the three version fields.
TEST(EffectDriver, VersionsNeedTheWholeRecord) {
    Driver driver = MakeDriver(Pellith);
    DIDRIVERVERSIONS versions{};
    versions.dwSize = 12;
    EXPECT_EQ(E_INVALIDARG, driver->GetVersions(&versions));
    EXPECT_EQ(0u, versions.dwFFDriverVersion);
    versions.dwSize = sizeof versions;
    ASSERT_EQ(S_OK, driver->GetVersions(&versions));
    EXPECT_EQ(16u, versions.dwSize);
    EXPECT_EQ(0x010003E7u, versions.dwFirmwareRevision);
    EXPECT_EQ(0x010003E7u, versions.dwHardwareRevision);
    EXPECT_EQ(0x010003E7u, versions.dwFFDriverVersion);
}

TEST(EffectDriver, IdsAndHandlesOutsideTheTablesAreRefused) {
    SimulatedLegacyDevice sim(DeviceModels::Pellith.productId);
    Driver driver = MakeDriver(Pellith);
    // External ids 0 to 15 only.
    EXPECT_EQ(E_INVALIDARG, driver->DeviceID(0x800, 16, TRUE, 0, nullptr));
    EXPECT_EQ(E_INVALIDARG, driver->SetGain(16, 5000));
    // Id 0 is in range but has not yet been announced with DeviceID, so there is no device to
    // start an effect on.
    EXPECT_EQ(E_INVALIDARG, driver->StartEffect(0, 1, 0, 1)) << "never announced";
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 0, TRUE, 0, nullptr));
    // Handles 1 to 64 only.
    DWORD status = 0;
    // Handle 0, handle 65 and the largest DWORD all lie outside 1 to 64, and each per-handle call
    // must refuse every one of them.
    for (DWORD handle : {DWORD{0}, DWORD{65}, DWORD{0xFFFFFFFF}}) {
        EXPECT_EQ(E_INVALIDARG, driver->StartEffect(0, handle, 0, 1)) << handle;
        EXPECT_EQ(E_INVALIDARG, driver->StopEffect(0, handle)) << handle;
        EXPECT_EQ(E_INVALIDARG, driver->DestroyEffect(0, handle)) << handle;
        EXPECT_EQ(E_INVALIDARG, driver->GetEffectStatus(0, handle, &status)) << handle;
    }
    DICONSTANTFORCE force{5000};
    EffectBuilder effect;
    effect.TypeSpecific(force);
    // A nonzero handle asks DownloadEffect to update that effect; 65 lies past the table and is
    // refused like the others.
    DWORD update = 65;
    EXPECT_EQ(E_INVALIDARG,
              driver->DownloadEffect(0, 0, &update, effect.Get(), EffectBuilder::kAllParameters));
    // Null out pointers give E_POINTER, both at the driver and on the device itself.
    EXPECT_EQ(E_POINTER, driver->GetEffectStatus(0, 1, nullptr));
    EXPECT_EQ(E_POINTER, OpenedDevice(driver)->SetForceParameter(nullptr));
    EXPECT_EQ(E_POINTER, OpenedDevice(driver)->GetForceParameter(nullptr));
}

// Announcing id 3 a second time replaces the device with a new one that has its own simulation
// thread. Announcing FALSE empties the slot, after which calls on the id are refused, and emptying
// an already empty slot still succeeds.
TEST(EffectDriver, AnnouncingAnIdAgainReplacesItsDevice) {
    SimulatedLegacyDevice sim(DeviceModels::Pellith.productId, 65, 3);
    Driver driver = MakeDriver(Pellith);
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 3, TRUE, 0, nullptr));
    ASSERT_NE(nullptr, DeviceOf(driver, 3));
    EXPECT_NE(nullptr, OpenedDevice(driver, 3)->GetSimThread());
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 3, TRUE, 0, nullptr));
    ASSERT_NE(nullptr, DeviceOf(driver, 3));
    EXPECT_NE(nullptr, OpenedDevice(driver, 3)->GetSimThread()) << "the new device opened the id";
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 3, FALSE, 0, nullptr));
    EXPECT_EQ(nullptr, DeviceOf(driver, 3));
    EXPECT_EQ(E_INVALIDARG, driver->SetGain(3, 5000));
    EXPECT_EQ(S_OK, driver->DeviceID(0x800, 3, FALSE, 0, nullptr)) << "removing an empty slot";
}

// A model whose device gets no simulation thread.
class ThreadlessWheel : public CVForceDevice {
public:
    // Built on the Yarrick model, matching the product id the simulated device reports in the next
    // test.
    ThreadlessWheel() : CVForceDevice(DeviceModels::Yarrick) {}

protected:
    // Returning nullptr is the case that DeviceID must report as E_OUTOFMEMORY.
    std::unique_ptr<CSimThread> MakeSimThread() override { return nullptr; }
};

TEST(EffectDriver, ADeviceThatCannotBeOpenedIsReportedAndNotKept) {
    // DirectInput learns why DeviceID failed, and the id has no device that
    // would take effects without a thread to play them.
    struct Case {
        const char* name;
        std::function<void(SimulatedLegacyDevice&)> prepare;
        std::function<Driver()> make;
        HRESULT expected;
    };
    // Each case pairs a change to the simulated device or the driver type with the HRESULT
    // DeviceID must return for it.
    const Case cases[] = {
        {"no joystick has the id",
         [](SimulatedLegacyDevice& sim) { sim.locator.joysticks.clear(); },
         [] { return MakeDriver(Pellith); }, E_FAIL},
        {"DirectInput cannot list the joysticks",
         [](SimulatedLegacyDevice& sim) { sim.locator.enumerationResult = DIERR_NOTINITIALIZED; },
         [] { return MakeDriver(Pellith); }, DIERR_NOTINITIALIZED},
        {"no simulation thread", [](SimulatedLegacyDevice&) {},
         [] { return Driver(new CFFDrvFor<ThreadlessWheel>()); }, E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh simulated device per case, so one case's prepare step does not carry over into
        // the next.
        SimulatedLegacyDevice sim(DeviceModels::Yarrick.productId);
        c.prepare(sim);
        Driver driver = c.make();
        ASSERT_TRUE(driver);
        EXPECT_EQ(c.expected, driver->DeviceID(0x800, 0, TRUE, 0, nullptr));
        EXPECT_EQ(nullptr, DeviceOf(driver));
        // With no device kept, a download is refused and leaves the handle at 0, and a start of
        // handle 1 is refused as well.
        EffectBuilder effect = ConstantForce(5000);
        DWORD handle = 0;
        EXPECT_EQ(E_INVALIDARG, driver->DownloadEffect(0, 0, &handle, effect.Get(),
                                                       EffectBuilder::kAllParameters));
        EXPECT_EQ(0u, handle);
        EXPECT_EQ(E_INVALIDARG, driver->StartEffect(0, 1, 0, 1));
        // Removing the id still succeeds when it holds no device.
        EXPECT_EQ(S_OK, driver->DeviceID(0x800, 0, FALSE, 0, nullptr));
    }
}

// Handles are given out as 1 to 64 in download order. A 65th download gives DIERR_DEVICEFULL and
// leaves the handle at 0, a full table reports a load of 100, and destroying handle 5 frees that
// slot so the next download receives it.
TEST(EffectDriver, SixtyFourEffectsFillADevice) {
    SimulatedLegacyDevice sim(DeviceModels::Pellith.productId);
    Driver driver = MakeDriver(Pellith);
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 0, TRUE, 0, nullptr));
    DICONSTANTFORCE force{5000};
    EffectBuilder effect;
    effect.TypeSpecific(force);
    for (DWORD i = 1; i <= 64; ++i) {
        DWORD handle = 0;
        ASSERT_EQ(S_OK, driver->DownloadEffect(0, 0, &handle, effect.Get(),
                                               EffectBuilder::kAllParameters));
        EXPECT_EQ(i, handle);
    }
    DWORD handle = 0;
    EXPECT_EQ(DIERR_DEVICEFULL,
              driver->DownloadEffect(0, 0, &handle, effect.Get(), EffectBuilder::kAllParameters));
    EXPECT_EQ(0u, handle);
    const DIDEVICESTATE state = StateOf(driver);
    EXPECT_EQ(100u, state.dwLoad);
    EXPECT_EQ(S_OK, driver->DestroyEffect(0, 5));
    ASSERT_EQ(S_OK,
              driver->DownloadEffect(0, 0, &handle, effect.Get(), EffectBuilder::kAllParameters));
    EXPECT_EQ(5u, handle);
}

TEST(EffectDriver, ANewEffectWithRefusedParametersIsNotKept) {
    SimulatedLegacyDevice sim(DeviceModels::Pellith.productId);
    Driver driver = MakeDriver(Pellith);
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 0, TRUE, 0, nullptr));
    // A direction without any axis, to be started at once.
    EffectBuilder effect = ConstantForce(10000);
    // A copy of the built record, so axes can be taken away without changing the builder's own
    // effect.
    DIEFFECT refused = *effect.Get();
    refused.cAxes = 0;
    refused.rgdwAxes = nullptr;
    DWORD handle = 0;
    // StartAll makes the refused download also ask for a start, so the refusal must cover the
    // start too.
    EXPECT_EQ(E_INVALIDARG, driver->DownloadEffect(0, 0, &handle, &refused, StartAll));
    EXPECT_EQ(0u, handle) << "no handle of a slot a later effect may take";
    // Zero load and DIGFFS_EMPTY show that the slot was given back; the next valid download then
    // gets handle 1.
    DIDEVICESTATE state = StateOf(driver);
    EXPECT_EQ(0u, state.dwLoad);
    EXPECT_NE(0u, state.dwState & DIGFFS_EMPTY);
    ASSERT_EQ(S_OK,
              driver->DownloadEffect(0, 0, &handle, effect.Get(), EffectBuilder::kAllParameters));
    EXPECT_EQ(1u, handle);
}

// Type 11 is not one of the types the driver accepts (0 to 10 and 256 in PlayEveryEffectType).
// Handle 1 is still written despite E_INVALIDARG, yet the load stays at 0 and the state equals the
// value seen after DISFFC_RESET in the next test.
TEST(EffectDriver, UnknownTypeWritesTheHandleButKeepsTheSlotFree) {
    SimulatedLegacyDevice sim(DeviceModels::Pellith.productId);
    Driver driver = MakeDriver(Pellith);
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 0, TRUE, 0, nullptr));
    EffectBuilder effect;
    DWORD handle = 0;
    EXPECT_EQ(E_INVALIDARG,
              driver->DownloadEffect(0, 11, &handle, effect.Get(), EffectBuilder::kAllParameters));
    EXPECT_EQ(1u, handle);
    const DIDEVICESTATE state = StateOf(driver);
    EXPECT_EQ(0x63u, state.dwState);
    EXPECT_EQ(0u, state.dwLoad);
}

// Thirty-two constant forces fill half of the 64 slots, so the load is 50. Starting handle 3
// clears STOPPED and EMPTY and turns the actuators on, DISFFC_RESET brings the state back, and a
// command the driver does not know gives E_NOTIMPL.
TEST(EffectDriver, StateReportsLoadAndPlayingEffects) {
    SimulatedLegacyDevice sim(DeviceModels::Pellith.productId);
    Driver driver = MakeDriver(Pellith);
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 0, TRUE, 0, nullptr));
    DICONSTANTFORCE force{100};
    EffectBuilder effect;
    effect.TypeSpecific(force);
    for (int i = 0; i < 32; ++i) {
        DWORD handle = 0;
        // The result is not checked: only the number of filled slots matters here.
        driver->DownloadEffect(0, 0, &handle, effect.Get(), EffectBuilder::kAllParameters);
    }
    ASSERT_EQ(S_OK, driver->StartEffect(0, 3, 0, 1));
    DIDEVICESTATE state = StateOf(driver);
    EXPECT_EQ(50u, state.dwLoad);
    EXPECT_EQ(0u, state.dwState & (DIGFFS_STOPPED | DIGFFS_EMPTY));
    EXPECT_NE(0u, state.dwState & DIGFFS_ACTUATORSON);
    DWORD status = 0;
    ASSERT_EQ(S_OK, driver->GetEffectStatus(0, 3, &status));
    EXPECT_EQ(DWORD{DIEGES_PLAYING}, status);
    ASSERT_EQ(S_OK, driver->SendForceFeedbackCommand(0, DISFFC_RESET));
    state = StateOf(driver);
    EXPECT_EQ(0x63u, state.dwState);
    EXPECT_EQ(E_NOTIMPL, driver->SendForceFeedbackCommand(0, 0x40));
}

TEST(EffectDriver, AShortStateRecordIsRefusedAndLeftUnwritten) {
    // Only dwSize fits an 8-byte record; dwState and dwLoad would land in
    // the caller's memory beyond it, enabled device or not.
    SimulatedLegacyDevice sim(DeviceModels::Pellith.productId);
    Driver driver = MakeDriver(Pellith);
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 0, TRUE, 0, nullptr));
    // Checked with selector 4 at 1 and then at 0, the parameter that
    // ADisabledDeviceIgnoresEffectsQuietly uses to disable the device.
    for (DWORD enabled : {1u, 0u}) {
        SCOPED_TRACE(enabled);
        CForceParameter gate{4, 0, enabled};
        ASSERT_EQ(S_OK, OpenedDevice(driver)->SetForceParameter(&gate));
        DIDEVICESTATE record;
        // Filling the record with 0xA5 makes any write by the driver show up in the byte
        // comparison below.
        std::memset(&record, 0xA5, sizeof record);
        record.dwSize = 8;
        const DIDEVICESTATE before = record;
        EXPECT_EQ(E_INVALIDARG, driver->GetForceFeedbackState(0, &record));
        EXPECT_EQ(0, std::memcmp(&before, &record, sizeof record));
    }
}

// With selector 4 at 0, a download returns S_OK but gives no handle and takes no slot, and the
// state is DIGFFS_ACTUATORSOFF alone. Afterwards DISFFC_SETACTUATORSON leaves the device state at
// the value seen after a reset.
TEST(EffectDriver, ADisabledDeviceIgnoresEffectsQuietly) {
    SimulatedLegacyDevice sim(DeviceModels::Pellith.productId);
    Driver driver = MakeDriver(Pellith);
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 0, TRUE, 0, nullptr));
    CForceParameter off{4, 0, 0};
    ASSERT_EQ(S_OK, OpenedDevice(driver)->SetForceParameter(&off));
    EffectBuilder effect;
    DWORD handle = 0;
    EXPECT_EQ(S_OK,
              driver->DownloadEffect(0, 0, &handle, effect.Get(), EffectBuilder::kAllParameters));
    EXPECT_EQ(0u, handle);
    const DIDEVICESTATE state = StateOf(driver);
    EXPECT_EQ(DWORD{DIGFFS_ACTUATORSOFF}, state.dwState);
    EXPECT_EQ(0u, state.dwLoad);
    driver->SendForceFeedbackCommand(0, DISFFC_SETACTUATORSON);
    EXPECT_EQ(0x63u, OpenedDevice(driver)->GetState());
}

TEST_P(DriverKinds, PlayEveryEffectTypeAndLetGo) {
    const KindCase& kind = GetParam();
    SimulatedLegacyDevice sim(kind.product);
    Driver driver = MakeDriver(kind.entry);
    ASSERT_TRUE(driver);
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 0, TRUE, 0, nullptr));

    // One download of every type the driver knows.
    DICONSTANTFORCE constant{10000};
    DIRAMPFORCE ramp{-10000, 10000};
    DIPERIODIC periodic{10000, 0, 0, 100000};
    DICONDITION condition{0, 5000, 5000, 10000, 10000, 0};
    DICUSTOMFORCE custom{1, 10000, 1, nullptr};
    std::vector<DWORD> handles;
    // Type 1 takes a ramp, types 2 to 6 a periodic force, types 7 to 10 a condition and type 256 a
    // custom force; the constant force, type 0, is downloaded further down.
    for (DWORD type : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 256u}) {
        EffectBuilder effect;
        effect.DurationMs(1000);
        if (type == 1)
            effect.TypeSpecific(ramp);
        else if (type <= 6)
            effect.TypeSpecific(periodic);
        else if (type <= 10)
            effect.TypeSpecific(condition);
        else
            effect.TypeSpecific(custom);
        DWORD handle = 0;
        ASSERT_EQ(S_OK, driver->DownloadEffect(0, type, &handle, effect.Get(),
                                               EffectBuilder::kAllParameters))
            << type;
        handles.push_back(handle);
    }
    // The table is emptied, so the full-force report that follows can only come from the constant
    // force downloaded next.
    for (DWORD handle : handles)
        EXPECT_EQ(S_OK, driver->DestroyEffect(0, handle));

    // Full constant force toward +X (east).
    EffectBuilder east;
    east.Polar(9000).TypeSpecific(constant);
    DWORD handle = 0;
    ASSERT_EQ(S_OK,
              driver->DownloadEffect(0, 0, &handle, east.Get(), EffectBuilder::kAllParameters));
    ASSERT_EQ(S_OK, driver->StartEffect(0, handle, 0, 1));
    // Passes once the simulated device has seen a report starting with the kind's full-force
    // bytes.
    EXPECT_TRUE(sim.WaitFor([&](const auto& r) {
        return SimulatedLegacyDevice::StartsWith(r, kind.fullX);
    })) << kind.name
        << ": no full-force report";
    DWORD status = 0;
    EXPECT_EQ(S_OK, driver->GetEffectStatus(0, handle, &status));
    EXPECT_EQ(DWORD{DIEGES_PLAYING}, status);
    // Gain 10000 on an opened id must be accepted; the refusal after removal, at the end of the
    // test, is the contrast.
    EXPECT_EQ(S_OK, driver->SetGain(0, 10000));

    // Cleared first, so the release report must be one sent because of DISFFC_STOPALL and not one
    // recorded earlier.
    sim.Clear();
    ASSERT_EQ(S_OK, driver->SendForceFeedbackCommand(0, DISFFC_STOPALL));
    EXPECT_TRUE(sim.WaitFor([&](const auto& r) {
        return SimulatedLegacyDevice::StartsWith(r, kind.released);
    })) << kind.name
        << ": no release";
    EXPECT_EQ(S_OK, driver->GetEffectStatus(0, handle, &status));
    // After DISFFC_STOPALL the effect no longer reports DIEGES_PLAYING; its status is 0.
    EXPECT_EQ(0u, status);

    // Escape block 0 with three floats at offsets 8, 12 and 16, the same RPM block that
    // LegacyWheelEscapes sends; only the legacy wheel accepts it, the other kinds give E_FAIL.
    EscapeBlock rpm(0);
    rpm.Put(8, 5000.0f);
    rpm.Put(12, 4000.0f);
    rpm.Put(16, 8000.0f);
    const HRESULT escaped = driver->Escape(0, 0, rpm.Get());
    EXPECT_EQ(kind.entry == LegacyWheel ? S_OK : E_FAIL, escaped);
    EXPECT_EQ(E_FAIL, driver->Escape(0, 0, EscapeBlock(4).Get())) << "no display on legacy devices";

    EXPECT_EQ(S_OK, driver->DestroyEffect(0, handle));
    // Removing the id makes later calls on it fail, and the final Reset giving 0 shows that the
    // driver is freed.
    EXPECT_EQ(S_OK, driver->DeviceID(0x800, 0, FALSE, 0, nullptr));
    EXPECT_EQ(E_INVALIDARG, driver->SetGain(0, 10000));
    EXPECT_EQ(0u, driver.Reset());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DriverKinds,
    ::testing::Values(
        // Wheel: 11 08 X Y; +127 on X is 0xFF; release 13.
        KindCase{"legacy wheel", LegacyWheel, 0x1109, {0x00, 0x11, 0x08, 0xFF, 0x80}, {0x00, 0x13}},
        // Joystick: 51 08 X Y; release 53.
        KindCase{"joystick",
                 Pellith,
                 DeviceModels::Pellith.productId,
                 {0x00, 0x51, 0x08, 0xFF, 0x80},
                 {0x00, 0x53}},
        // Flight controller, report id 2: X force -32767 (01 80) for +127.
        KindCase{"flight controller",
                 Islind,
                 DeviceModels::Islind.productId,
                 {0x02, 0x01, 0x80},
                 {0x02, 0x00, 0x00}},
        // Rumble: 51 00 a 00 b with a = 2 * 127; stop F3.
        KindCase{"rumble pad",
                 Krandel,
                 DeviceModels::Krandel.productId,
                 {0x00, 0x51, 0x00, 0xFE, 0x00, 0x00},
                 {0x00, 0xF3}}),
    [](const auto& info) {
        // Googletest parameter names may hold only letters, digits and underscores, so the spaces
        // in the case names become underscores.
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// Escape 5 with byte 0 at offset 8 sets the range from the double at offset 12; with byte 1 it
// writes the current range back into read.out. 900 degrees is 0x0384, sent low byte first as 84
// 03.
TEST(LegacyWheelEscapes, RangeAndRpmLedsReachTheWheel) {
    SimulatedLegacyDevice sim(0x1109);
    Driver driver = MakeDriver(LegacyWheel);
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 0, TRUE, 0, nullptr));
    EscapeBlock range(5);
    range.Put(8, uint8_t{0});
    range.Put(12, 900.0);
    ASSERT_EQ(S_OK, driver->Escape(0, 0, range.Get()));
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x81, 0x84, 0x03}));
    EscapeBlock read(5);
    read.Put(8, uint8_t{1});
    ASSERT_EQ(S_OK, driver->Escape(0, 0, read.Get()));
    double degrees = 0;
    std::memcpy(&degrees, read.out, sizeof degrees);
    EXPECT_EQ(900.0, degrees);
    // A negative range asks for the widest one: 3600 degrees, 10 0E.
    range.Put(12, -1.0);
    ASSERT_EQ(S_OK, driver->Escape(0, 0, range.Get()));
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x81, 0x10, 0x0E}));
    ASSERT_EQ(S_OK, driver->Escape(0, 0, read.Get()));
    std::memcpy(&degrees, read.out, sizeof degrees);
    EXPECT_EQ(3600.0, degrees);

    // The RPM block: the floats at offsets 8, 12 and 16 give the current, lower and upper values,
    // the same order the mutex test passes to SetRpmLeds.
    EscapeBlock rpm(0);
    rpm.Put(8, 5000.0f);
    rpm.Put(12, 4000.0f);
    rpm.Put(16, 8000.0f);
    ASSERT_EQ(S_OK, driver->Escape(0, 0, rpm.Get()));
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x12, 0x03}));
}

TEST(LegacyWheelEscapes, RangeAndLedsWaitForTheDeviceMutex) {
    // Both queue reports into the ring, whose producers hold the device
    // mutex.
    SimulatedLegacyDevice sim(0x1109);
    Driver driver = MakeDriver(LegacyWheel);
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 0, TRUE, 0, nullptr));
    CVForceDevice* device = OpenedDevice(driver);
    // Pass 0 checks SetRange and pass 1 checks SetRpmLeds, each against the mutex the test holds.
    for (int which = 0; which < 2; ++which) {
        std::atomic<bool> done{false};
        ASSERT_EQ(WAIT_OBJECT_0, device->Lock(kWaitLimitMs));
        BoundedThread caller(
            [&] {
                if (which == 0)
                    device->SetRange(540);
                else
                    device->SetRpmLeds(9000.0f, 4000.0f, 8000.0f);
                done = true;
            },
            "the escape caller");
        // 100 ms gives the caller time to finish if it did not wait, so done still being false
        // shows that it is blocked on the mutex.
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(done) << which;
        device->Unlock();
        caller.join();
        EXPECT_TRUE(done);
    }
}

TEST(EffectDriver, EffectCallsWaitForTheDeviceMutex) {
    // The simulation thread walks the effect table under the device mutex;
    // no call that changes or reads the table may run beside it.
    SimulatedLegacyDevice sim(DeviceModels::Pellith.productId);
    Driver driver = MakeDriver(Pellith);
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 0, TRUE, 0, nullptr));
    // Actuators on: StartEffect then has no command of its own to send,
    // which would wait for the mutex in its place.
    ASSERT_EQ(S_OK, driver->SendForceFeedbackCommand(0, DISFFC_SETACTUATORSON));
    EffectBuilder effect = ConstantForce(5000);
    DWORD handle = 0;
    ASSERT_EQ(S_OK,
              driver->DownloadEffect(0, 0, &handle, effect.Get(), EffectBuilder::kAllParameters));
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
    };
    // The cases run in turn on the same handle; DestroyEffect comes last because it frees the
    // handle the other calls use.
    const Case cases[] = {
        {"DownloadEffect",
         [&] {
             // A second download takes another slot, leaving the shared handle as it was.
             DWORD another = 0;
             return driver->DownloadEffect(0, 0, &another, effect.Get(),
                                           EffectBuilder::kAllParameters);
         }},
        {"StartEffect", [&] { return driver->StartEffect(0, handle, 0, 1); }},
        {"GetEffectStatus",
         [&] {
             DWORD status = 0;
             return driver->GetEffectStatus(0, handle, &status);
         }},
        {"StopEffect", [&] { return driver->StopEffect(0, handle); }},
        {"DestroyEffect", [&] { return driver->DestroyEffect(0, handle); }},
    };
    CVForceDevice* device = OpenedDevice(driver);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> done{false};
        HRESULT result = E_FAIL;
        ASSERT_EQ(WAIT_OBJECT_0, device->Lock(kWaitLimitMs));
        BoundedThread caller(
            [&] {
                result = c.call();
                done = true;
            },
            "the effect caller");
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(done);
        device->Unlock();
        caller.join();
        EXPECT_TRUE(done);
        EXPECT_EQ(S_OK, result);
    }
}

// Selector 6 set to 1 turns centring on, and SendConfig must then merge centring into the report
// that the simulation thread owns. While the test holds the mutex the report's byte 4 stays 0;
// once unlocked, bytes 4, 5 and 36 take the merged values and a report with them reaches the
// device.
TEST(FlightController, CentringIsMergedUnderTheDeviceMutex) {
    SimulatedLegacyDevice sim(DeviceModels::Islind.productId);
    Driver driver = MakeDriver(Islind);
    ASSERT_EQ(S_OK, driver->DeviceID(0x800, 0, TRUE, 0, nullptr));
    auto* device = static_cast<CVIslindJoystickDevice*>(OpenedDevice(driver));
    auto* thread = static_cast<CIslindSimThread*>(device->GetSimThread());
    ASSERT_NE(nullptr, thread);
    CForceParameter centring{6, 0, 1};
    ASSERT_EQ(S_OK, device->SetForceParameter(&centring));
    ASSERT_EQ(WAIT_OBJECT_0, device->Lock(kWaitLimitMs));
    // SendConfig runs on its own thread because it must block on the mutex the test holds.
    BoundedThread caller([&] { device->SendConfig(10000, 0); }, "the configuring caller");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(0, thread->CurrentReport()[4]) << "written while the tick may hold the report";
    device->Unlock();
    caller.join();
    ASSERT_EQ(WAIT_OBJECT_0, device->Lock(kWaitLimitMs));
    // MulDiv(10000, 50, 15000) = 33, then 0x7F, 0x46 on both axes.
    EXPECT_EQ(33, thread->CurrentReport()[4]);
    EXPECT_EQ(0x7F, thread->CurrentReport()[5]);
    EXPECT_EQ(0x46, thread->CurrentReport()[36]);
    device->Unlock();
    EXPECT_TRUE(
        sim.WaitFor([](const auto& r) { return r.size() > 6 && r[4] == 33 && r[6] == 0x46; }));
}

// Id 64 gives E_NOTIMPL while id 63 accepts parameters, and each of selectors 0 to 3 takes values
// up to 15000 but refuses 15001. Reading through id 65 then gives 10000, not the 15000 set above,
// so a set does not outlast its call.
TEST(ForceApi, ParametersLiveForOneCallOnly) {
    ComOwner<IKVJoyForceAPI> api = Make<IKVJoyForceAPI>(ForceApi, IID_IKVJoyForceAPI);
    ASSERT_TRUE(api);
    CForceParameter strength{0, 0, 15000};
    EXPECT_EQ(E_NOTIMPL, api->SetForceParameter(64, &strength));
    EXPECT_EQ(S_OK, api->SetForceParameter(63, &strength));
    strength.value = 15001;
    EXPECT_EQ(E_INVALIDARG, api->SetForceParameter(63, &strength));
    // The strengths and the centring strength stop at 150 %.
    for (uint32_t selector : {0u, 1u, 2u, 3u}) {
        CForceParameter limit{selector, 0, 15000};
        EXPECT_EQ(S_OK, api->SetForceParameter(63, &limit)) << selector;
        limit.value = 15001;
        EXPECT_EQ(E_INVALIDARG, api->SetForceParameter(63, &limit)) << selector;
    }
    CForceParameter read{0, 0, 0};
    EXPECT_EQ(S_OK, api->GetForceParameter(65, &read));
    EXPECT_EQ(10000u, read.value);
    EXPECT_EQ(E_POINTER, api->SetForceParameter(63, nullptr));
    EXPECT_EQ(E_POINTER, api->GetForceParameter(65, nullptr));
    EXPECT_EQ(0u, api.Reset());
}

// Eight threads each make 20000 AddRef and Release pairs; if any count were lost, the pair after
// the joins would not give 2 and then 1, and Reset would not reach 0.
TEST(ForceApi, ReferencesCountExactlyAcrossThreads) {
    ComOwner<IKVJoyForceAPI> api = Make<IKVJoyForceAPI>(ForceApi, IID_IKVJoyForceAPI);
    ASSERT_TRUE(api);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([object = api.Get()] {
            for (int i = 0; i < 20000; ++i) {
                object->AddRef();
                object->Release();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(2u, api->AddRef());
    EXPECT_EQ(1u, api->Release());
    EXPECT_EQ(0u, api.Reset());
}

} // namespace
} // namespace ffbtest::legacy
