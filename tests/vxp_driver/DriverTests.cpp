/*
 * Tests the effect driver over a running driver thread. It covers announcing and detaching devices
 * by external id, refusing unknown devices and null outputs, and an effect's download, start,
 * pause, stop and destroy cycle. It also covers single commands, version reporting, interface
 * queries, and creation through Driver::create with its registry-driven recording switch. The
 * fixture makes a Driver bound to the started thread and expects its final Release in TearDown to
 * drop the last reference before the base fixture tears down. Most steps drain the thread so the
 * call log shows each request in order.
 */
#include "support/RegistryEntry.hpp"
#include "tests/common/Present.hpp"
#include "tests/vxp_driver/DriverThreadFixture.hpp"
#include "tests/vxp_driver/EffectDescription.hpp"
#include "vxp_driver/driver/Driver.hpp"

#include <string>
#include <vector>

namespace ffbtest::vxp {
namespace {

using Norv::ForceFeedback::Driver;
using Strings = std::vector<std::string>;

class EffectDriver : public DriverThreadFixture {
protected:
    void SetUp() override {
        make_and_start();
        driver = new Driver(thread);
    }
    // A release count other than 0 means a test kept a reference it never gave back.
    void TearDown() override {
        if (driver != nullptr) {
            EXPECT_EQ(driver->Release(), 0u);
        }
        DriverThreadFixture::TearDown();
    }

    // Waits until the driver thread has handled what the call posted, so
    // equal messages of later calls are not coalesced with it.
    HRESULT announce(DWORD external_id, const wchar_t* path, DWORD begin = 1) {
        DIHIDFFINITINFO init{};
        init.dwSize = sizeof init;
        init.pwszDeviceInterface = const_cast<LPWSTR>(path);
        init.GuidInstance.Data1 = external_id;
        // The arguments are the DirectInput version 0x0800, the external id, the begin flag and
        // the reserved value 7. A begin flag of 0 detaches.
        return handled_now(driver->DeviceID(0x0800, external_id, begin, 7, &init));
    }
    HRESULT handled_now(HRESULT result) {
        drain();
        return result;
    }
    Strings handled() {
        drain();
        return log->calls();
    }
    // The handle is passed in and read back out. Zero asks for a new effect; a handle already
    // given out updates that effect.
    DWORD download(DWORD id, DWORD effect_id, EffectDescription& effect, DWORD handle = 0) {
        EXPECT_EQ(driver->DownloadEffect(id, effect_id, &handle, effect.get(), kAllParameters),
                  S_OK);
        return handle;
    }
    // Each state read also expects a load of 100 and returns only the state flags.
    DWORD state(DWORD id) {
        DIDEVICESTATE device_state{};
        EXPECT_EQ(driver->GetForceFeedbackState(id, &device_state), S_OK);
        EXPECT_EQ(device_state.dwLoad, 100u);
        return device_state.dwState;
    }

    Driver* driver = nullptr;
};

// Serial numbers start at 10000 and grow by one for each new path. A known path under a new id
// moves its device and logs a second add for 10000. A new path under an id already in use adds
// 10002, but lookup still returns the first device. Detaching id 2 removes 10000, after which id 2
// finds 10002.
TEST_F(EffectDriver, AnnouncedDevicesAreFoundByTheirExternalId) {
    EXPECT_EQ(announce(1, L"\\\\?\\hid#wheel"), S_OK);
    const auto first = driver->devices().find_device(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->serial_number(), 10000u);

    // The same interface path under a new id keeps its device.
    EXPECT_EQ(announce(2, L"\\\\?\\hid#wheel"), S_OK);
    EXPECT_FALSE(driver->devices().find_device(1));
    EXPECT_EQ(driver->devices().find_device(2), first);

    EXPECT_EQ(announce(3, L"\\\\?\\hid#other"), S_OK);
    EXPECT_EQ(present(driver->devices().find_device(3), "device 3")->serial_number(), 10001u);
    EXPECT_EQ(announce(2, L"\\\\?\\hid#third"), S_OK);
    EXPECT_EQ(driver->devices().find_device(2), first) << "the first with that id is found";

    EXPECT_EQ(announce(9, L"never", 0), S_OK) << "an unknown id detaches nothing";
    EXPECT_EQ(announce(2, L"", 0), S_OK);
    EXPECT_EQ(present(driver->devices().find_device(2), "device 2")->serial_number(), 10002u);
    EXPECT_EQ(handled(), (Strings{"addDirectInputDevice(10000)", "addDirectInputDevice(10000)",
                                  "addDirectInputDevice(10001)", "addDirectInputDevice(10002)",
                                  "removeDirectInputDevice(10000)"}));
}

// Id 5 was never announced, so every device method refuses it and nothing reaches the wheel. The
// state output is still zeroed.
TEST_F(EffectDriver, DeviceMethodsRefuseAnUnknownDevice) {
    EffectDescription effect;
    DWORD handle = 0;
    DWORD status = 0;
    DIDEVICESTATE device_state{};
    device_state.dwState = 0xFF;
    DIEFFESCAPE escape{};
    EXPECT_EQ(driver->DownloadEffect(5, EffectId::Constant, &handle, effect.get(), 0),
              E_INVALIDARG);
    EXPECT_EQ(driver->StartEffect(5, 1, 0, 1), E_INVALIDARG);
    EXPECT_EQ(driver->StopEffect(5, 1), E_INVALIDARG);
    EXPECT_EQ(driver->DestroyEffect(5, 1), E_INVALIDARG);
    EXPECT_EQ(driver->GetEffectStatus(5, 1, &status), E_INVALIDARG);
    EXPECT_EQ(driver->SetGain(5, 100), E_INVALIDARG);
    EXPECT_EQ(driver->SendForceFeedbackCommand(5, DISFFC_RESET), E_INVALIDARG);
    EXPECT_EQ(driver->Escape(5, 0, &escape), E_INVALIDARG);
    EXPECT_EQ(driver->GetForceFeedbackState(5, &device_state), E_INVALIDARG);
    EXPECT_EQ(device_state.dwState, 0u) << "cleared also for an unknown device";
    EXPECT_EQ(handled(), Strings{});
}

TEST_F(EffectDriver, NullOutputsAreRefused) {
    announce(1, L"p");
    EffectDescription effect;
    DWORD handle = 0;
    EXPECT_EQ(driver->DownloadEffect(1, EffectId::Constant, &handle, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(driver->DownloadEffect(1, EffectId::Constant, nullptr, effect.get(), 0),
              E_INVALIDARG);
    EXPECT_EQ(driver->GetEffectStatus(1, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(driver->GetForceFeedbackState(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(driver->GetVersions(nullptr), E_INVALIDARG);
}

TEST_F(EffectDriver, AnEffectIsDownloadedPlayedAndDestroyedOnTheWheel) {
    announce(1, L"p");
    EffectDescription effect;
    effect.block(DICONSTANTFORCE{5000});
    const DWORD handle = download(1, EffectId::Constant, effect);
    ASSERT_NE(handle, 0u);
    // Draining before the repeated download makes sure its lack of any message cannot be hidden by
    // coalescing with the first.
    drain();
    EXPECT_EQ(download(1, EffectId::Constant, effect, handle), handle)
        << "the same parameters again change nothing";

    DWORD status = 0xFF;
    EXPECT_EQ(driver->GetEffectStatus(1, handle, &status), S_OK);
    EXPECT_EQ(status, 0u);
    // Before start the effect reports status 0 and the device reports stopped with actuators on;
    // after start it is playing and STOPPED drops out.
    EXPECT_EQ(state(1), DWORD{DIGFFS_STOPPED | DIGFFS_ACTUATORSON});

    EXPECT_EQ(handled_now(driver->StartEffect(1, handle, 0, 1)), S_OK);
    EXPECT_EQ(driver->GetEffectStatus(1, handle, &status), S_OK);
    EXPECT_EQ(status, DWORD{DIEGES_PLAYING});
    EXPECT_EQ(state(1), DWORD{DIGFFS_ACTUATORSON});

    EXPECT_EQ(handled_now(driver->SendForceFeedbackCommand(1, DISFFC_PAUSE)), S_OK);
    EXPECT_EQ(state(1), DWORD{DIGFFS_PAUSED | DIGFFS_ACTUATORSON});
    EXPECT_EQ(handled_now(driver->SendForceFeedbackCommand(1, DISFFC_CONTINUE)), S_OK);
    EXPECT_EQ(handled_now(driver->StopEffect(1, handle)), S_OK);
    EXPECT_EQ(handled_now(driver->DestroyEffect(1, handle)), S_OK);

    // handle + 1 was never handed out, so it is refused.
    EXPECT_EQ(driver->StartEffect(1, handle + 1, 0, 1), E_INVALIDARG);
    EXPECT_EQ(driver->GetEffectStatus(1, handle + 1, &status), E_INVALIDARG);
    const std::string id = std::to_string(handle);
    // Download, start, pause, continue, stop, destroy.
    EXPECT_EQ(handled(), (Strings{"addDirectInputDevice(10000)", "updateEffect(" + id + ")",
                                  "updateEffectState(" + id + ")", "updateEffect(" + id + ")",
                                  "updateEffect(" + id + ")", "updateEffectState(" + id + ")",
                                  "destroyEffect(" + id + ")"}));
}

// A mask with two commands in it is ignored, so the effect keeps playing. Single commands act:
// actuators off replaces ACTUATORSON with ACTUATORSOFF, and STOPALL then stops the playing effect.
TEST_F(EffectDriver, OnlyASingleCommandIsActedOn) {
    announce(1, L"p");
    EffectDescription effect;
    effect.block(DICONSTANTFORCE{5000});
    const DWORD handle = download(1, EffectId::Constant, effect);
    ASSERT_EQ(driver->StartEffect(1, handle, 0, 1), S_OK);
    EXPECT_EQ(driver->SendForceFeedbackCommand(1, DISFFC_STOPALL | DISFFC_PAUSE), S_OK);
    DWORD status = 0;
    EXPECT_EQ(driver->GetEffectStatus(1, handle, &status), S_OK);
    EXPECT_EQ(status, DWORD{DIEGES_PLAYING}) << "a combination of commands does nothing";

    EXPECT_EQ(driver->SendForceFeedbackCommand(1, DISFFC_SETACTUATORSOFF), S_OK);
    EXPECT_EQ(state(1), DWORD{DIGFFS_ACTUATORSOFF});
    EXPECT_EQ(driver->SendForceFeedbackCommand(1, DISFFC_STOPALL), S_OK);
    EXPECT_EQ(state(1), DWORD{DIGFFS_STOPPED | DIGFFS_ACTUATORSOFF});
}

// A size of 12 is refused and nothing is written. A size of 20 is accepted; the driver writes 16
// back as the size and the same value into all three version fields.
TEST_F(EffectDriver, VersionsNeedTheWholeRecord) {
    DIDRIVERVERSIONS versions{};
    versions.dwSize = 12;
    EXPECT_EQ(driver->GetVersions(&versions), E_INVALIDARG);
    EXPECT_EQ(versions.dwFFDriverVersion, 0u);
    versions.dwSize = 20;
    EXPECT_EQ(driver->GetVersions(&versions), S_OK);
    EXPECT_EQ(versions.dwSize, 16u);
    EXPECT_EQ(versions.dwFirmwareRevision, 0x010003E7u);
    EXPECT_EQ(versions.dwHardwareRevision, 0x010003E7u);
    EXPECT_EQ(versions.dwFFDriverVersion, 0x010003E7u);
}

TEST_F(EffectDriver, AnswersItsTwoInterfacesOnly) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(driver->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Both interfaces yield the driver's own IDirectInputEffectDriver pointer. Each query adds a
    // reference, so Release returns 1, the fixture's own reference.
    for (const IID* iid : {&IID_IUnknown, &IID_IDirectInputEffectDriver}) {
        ASSERT_EQ(driver->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<IDirectInputEffectDriver*>(driver));
        EXPECT_EQ(driver->Release(), 1u);
    }
}

TEST(EffectDriverCreation, WithoutItsThreadTheDriverIsNotMade) {
    void* out = reinterpret_cast<void*>(1);
    // The callback supplies no thread, so create reports E_OUTOFMEMORY and nulls the output.
    EXPECT_EQ(Driver::create(IID_IDirectInputEffectDriver, &out, [] { return nullptr; }),
              E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
}

// The flag is read when a driver is created. Only a DWORD 0 under the exact value name turns
// recording off. A DWORD 1, the string "0", or an absent value with only another name present all
// leave it on.
TEST(EffectDriverCreation, TheRecordingSwitchFollowsTheRegistry) {
    const std::wstring path = L"SOFTWARE\\Norvane\\Tunewright\\ForceFeedback";
    struct Step {
        const wchar_t* name;
        Norv::RegistryValue value;
        bool recording;
    };
    const Step steps[] = {
        {L"EnableForceFeedbackRecording", Norv::RegistryValue{std::uint32_t{1}}, true},
        {L"EnableForceFeedbackRecording", Norv::RegistryValue{std::wstring(L"0")}, true},
        {L"Other", Norv::RegistryValue{std::uint32_t{0}}, true},
        {L"EnableForceFeedbackRecording", Norv::RegistryValue{std::uint32_t{0}}, false},
    };
    for (const Step& step : steps) {
        {
            Norv::RegistryEntry key;
            ASSERT_TRUE(key.create(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS));
            // Removes the previous step's value so each step sees only its own.
            RegDeleteKeyValueW(HKEY_CURRENT_USER, path.c_str(), L"EnableForceFeedbackRecording");
            key.write_value(step.name, step.value);
        }
        void* out = nullptr;
        ASSERT_EQ(
            Driver::create(
                IID_IDirectInputEffectDriver, &out,
                [] {
                    // Each creation gets its own thread with a wheel registry and a fresh log; a
                    // thread that fails to start yields null.
                    auto thread = std::make_shared<Norv::ForceFeedback::cPortixForceFeedbackThread>(
                        Norv::ForceFeedback::cPortixForceFeedbackThread::Parts{
                            std::make_unique<FakeWheelRegistry>(std::make_shared<CallLog>()),
                            nullptr,
                            {}});
                    return thread->start() ? thread : nullptr;
                }),
            S_OK);
        EXPECT_EQ(Driver::recording(), step.recording);
        // Drops the only reference create handed out.
        static_cast<IUnknown*>(out)->Release();
    }
    // Removes the key tree the test created.
    Norv::delete_registry_tree(HKEY_CURRENT_USER, L"SOFTWARE\\Norvane\\Tunewright",
                               L"ForceFeedback");
}

} // namespace
} // namespace ffbtest::vxp
