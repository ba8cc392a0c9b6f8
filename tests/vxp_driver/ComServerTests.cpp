/*
 * Tests the force feedback DLL's COM server in four ways. It checks the wheel ids the server
 * registers, runs the registration routine against a fake device tree, drives the
 * DllGetClassObject and DllCanUnloadNow exports of a loaded copy of the DLL, and makes a regsvr32
 * register/unregister round trip. Registry results are read back under HKEY_LOCAL_MACHINE and
 * HKEY_CLASSES_ROOT. The DLL path comes from the build-time VXP_TEST_DLL macro. The round-trip
 * test creates an OEM entry first and deletes at its end the keys that unregistration leaves
 * behind.
 */
#include "support/RegistryEntry.hpp"
#include "support/WideStrings.hpp"
#include "tests/support/ChildProgram.hpp"
#include "tests/support/FakeDeviceTree.hpp"
#include "tests/support/ScratchRegistry.hpp"
#include "vxp_driver/com/IVxpForceFeedbackAPI.hpp"
#include "vxp_driver/com/VxpClassIds.hpp"
#include "vxp_driver/com/VxpRegistration.hpp"
#include "vxp_driver/directinput/DirectInputTypes.hpp"

// clang-format off
#include <dinputd.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ffbtest::vxp {
namespace {

// Root under HKEY_LOCAL_MACHINE of the per-device OEM keys. The trailing backslash lets a wheel id
// and OEMForceFeedback be appended directly.
const std::wstring OemPath =
    L"System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\";

// Class keys are checked in the machine-wide SOFTWARE\Classes\CLSID branch. A separate check sees
// them through HKEY_CLASSES_ROOT.
std::wstring class_key(const CLSID& clsid) {
    return L"SOFTWARE\\Classes\\CLSID\\" + Norv::clsid_to_wstring(clsid);
}

using support::key_exists;

std::wstring read_text(HKEY root, const std::wstring& path, const std::wstring& name) {
    return support::registry_text(root, path, name);
}

// Turns the build's forward slashes into backslashes and prefixes the Z: drive. For example,
// /build/vxp.dll becomes Z:\build\vxp.dll, which is passed both to LoadLibraryW and to regsvr32.
std::wstring dll_path() {
    std::wstring dll = Norv::utf8_to_wide(VXP_TEST_DLL);
    std::replace(dll.begin(), dll.end(), L'/', L'\\');
    return L"Z:" + dll;
}

// Each id is 17 characters: the 13-character VID_2E4B&PID_ prefix plus four hex digits, with no
// lower-case letter anywhere.
TEST(VxpRegistration, WheelIdsAreVendorAndProductInUpperCaseHex) {
    const auto ids = VxpRegistration::wheel_ids();
    ASSERT_EQ(ids.size(), 4u);
    for (const std::wstring& id : ids) {
        EXPECT_EQ(id.size(), 17u);
        EXPECT_EQ(id.substr(0, 13), L"VID_2E4B&PID_");
        EXPECT_TRUE(std::none_of(id.begin(), id.end(), [](wchar_t c) { return iswlower(c); }));
    }
}

// Registration removes the two devices whose hardware ids begin with the first wheel id, one with
// a revision suffix, in the order they were added. It leaves the device with a different id, asks
// once for re-enumeration and calls the stop callback once, even though writing the class key
// failed.
TEST(VxpRegistration, RestartsTheWheelsAndStopsTheRootWhateverTheKeysGave) {
    const std::wstring id = VxpRegistration::wheel_ids()[0];
    support::FakeDeviceTree tree;
    tree.add_device(L"hid", support::FakeDeviceTree::multi_string({L"HID\\" + id + L"&REV_01"}));
    tree.add_device(L"usb", support::FakeDeviceTree::multi_string({L"USB\\" + id}));
    tree.add_device(L"other", support::FakeDeviceTree::multi_string({L"HID\\VID_FFFE&PID_0001"}));
    int stops = 0;
    // A module handle that names no module: its path cannot be read, so no
    // class key is written and registration says so.
    const HRESULT result =
        VxpRegistration::register_server(tree, reinterpret_cast<HMODULE>(0x10), [&] { ++stops; });
    EXPECT_EQ(result, S_FALSE);
    EXPECT_EQ(tree.removed, (std::vector<std::wstring>{L"hid", L"usb"}));
    EXPECT_EQ(tree.reenumerations, 1);
    EXPECT_EQ(stops, 1);
}

TEST(VxpDll, ServesBothClassesThroughItsExports) {
    HMODULE module = LoadLibraryW(dll_path().c_str());
    ASSERT_NE(module, nullptr);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    auto get_class_object = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    auto can_unload_now = reinterpret_cast<CanUnloadNow>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_NE(get_class_object, nullptr);
    ASSERT_NE(can_unload_now, nullptr);
    EXPECT_EQ(can_unload_now(), S_FALSE) << "also with no object alive";

    // Seeded with a non-null value so the test can see the export clear it on failure.
    void* out = reinterpret_cast<void*>(1);
    // A known class asked for anything but IClassFactory gives E_NOINTERFACE. An interface id
    // passed as the class id gives CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(get_class_object(CLSID_VxpForceFeedbackAPI, IID_IUnknown, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(get_class_object(IID_IUnknown, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(get_class_object(CLSID_VxpForceFeedbackAPI, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // The presence class's factory refuses the effect driver interface and nulls the output.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDirectInputEffectDriver, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    IUnknown* presence = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVxpForceFeedbackAPI,
                                      reinterpret_cast<void**>(&presence)),
              S_OK);
    // Both Release calls returning zero show that the factory and the presence object each held
    // exactly one reference.
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(presence->Release(), 0u);

    // The effect driver, with no wheel present: every call is answered.
    ASSERT_EQ(get_class_object(CLSID_VxpForceFeedbackDriver, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    IDirectInputEffectDriver* driver = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDirectInputEffectDriver,
                                      reinterpret_cast<void**>(&driver)),
              S_OK);
    factory->Release();
    // A constant force of 5000 on the X axis, played for an infinite duration at full gain; only
    // the type-specific parameters are sent.
    DICONSTANTFORCE force{5000};
    DWORD axis = DIJOFS_X;
    LONG direction = 0;
    DIEFFECT effect{};
    effect.dwSize = sizeof effect;
    effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
    effect.dwDuration = INFINITE;
    effect.dwGain = 10000;
    effect.cAxes = 1;
    effect.rgdwAxes = &axis;
    effect.rglDirection = &direction;
    effect.cbTypeSpecificParams = sizeof force;
    effect.lpvTypeSpecificParams = &force;
    DWORD handle = 0;
    // Device 2 has not been announced yet, so the download is refused.
    EXPECT_EQ(driver->DownloadEffect(2, 0, &handle, &effect, DIEP_TYPESPECIFICPARAMS),
              E_INVALIDARG);
    DIHIDFFINITINFO init{};
    init.dwSize = sizeof init;
    wchar_t path[] = L"\\\\?\\hid#vid_2e4b&pid_1a01#1";
    init.pwszDeviceInterface = path;
    // DeviceID with TRUE attaches the path as device 2, after which the same effect downloads,
    // starts and reports actuators on. DeviceID with FALSE detaches it, so starting the effect is
    // refused again.
    EXPECT_EQ(driver->DeviceID(0x800, 2, TRUE, 0, &init), S_OK);
    EXPECT_EQ(driver->DownloadEffect(2, 0, &handle, &effect, DIEP_TYPESPECIFICPARAMS), S_OK);
    EXPECT_EQ(driver->StartEffect(2, handle, 0, 1), S_OK);
    DIDEVICESTATE state{};
    EXPECT_EQ(driver->GetForceFeedbackState(2, &state), S_OK);
    EXPECT_EQ(state.dwState, DWORD{DIGFFS_ACTUATORSON});
    EXPECT_EQ(driver->DeviceID(0x800, 2, FALSE, 0, &init), S_OK);
    EXPECT_EQ(driver->StartEffect(2, handle, 0, 1), E_INVALIDARG);
    EXPECT_EQ(driver->Release(), 0u);
    // The module stays loaded: it never offers to be unloaded.
}

// Registers twice to show that registration can be repeated, then unregisters. The first wheel
// id's OEM key is bound in advance so that registration can be seen rewriting an existing binding
// while creating none for the second wheel id.
TEST(VxpDll, Regsvr32RoundTrip) {
    const std::wstring dll = dll_path();
    const std::wstring driver_key = class_key(CLSID_VxpForceFeedbackDriver);
    const std::wstring presence_key = class_key(CLSID_VxpForceFeedbackAPI);
    const std::wstring bound = OemPath + VxpRegistration::wheel_ids()[0] + L"\\OEMForceFeedback";
    const std::wstring unbound = OemPath + VxpRegistration::wheel_ids()[1] + L"\\OEMForceFeedback";
    {
        Norv::RegistryEntry oem;
        ASSERT_TRUE(oem.create(HKEY_LOCAL_MACHINE, bound, KEY_ALL_ACCESS));
        // A binding with an empty braced value; each round expects it to be replaced by the driver
        // class id.
        oem.write_value(L"CLSID", Norv::RegistryValue{std::wstring(L"{}")});
    }
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(
            support::exited_with(support::run_program(L"regsvr32.exe /s \"" + dll + L"\""), 0))
            << round;
        EXPECT_EQ(read_text(HKEY_LOCAL_MACHINE, driver_key, L""),
                  L"Norvane VXP Force Feedback Device");
        EXPECT_EQ(read_text(HKEY_LOCAL_MACHINE, presence_key, L""),
                  L"Norvane VXP Force Feedback API");
        EXPECT_EQ(
            read_text(HKEY_LOCAL_MACHINE, driver_key + L"\\InProcServer32", L"ThreadingModel"),
            L"Both");
        // The driver class must also be visible through the merged HKEY_CLASSES_ROOT view.
        EXPECT_TRUE(key_exists(HKEY_CLASSES_ROOT,
                               L"CLSID\\" + Norv::clsid_to_wstring(CLSID_VxpForceFeedbackDriver)));
        EXPECT_EQ(read_text(HKEY_LOCAL_MACHINE, bound, L"CLSID"),
                  Norv::clsid_to_wstring(CLSID_VxpForceFeedbackDriver));
        EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, unbound))
            << "no binding is made where none stood";
    }

    ASSERT_TRUE(
        support::exited_with(support::run_program(L"regsvr32.exe /s /u \"" + dll + L"\""), 0));
    // Unregistering removes only the driver class key.
    EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, driver_key));
    EXPECT_TRUE(key_exists(HKEY_LOCAL_MACHINE, presence_key)) << "the presence class stays";
    EXPECT_TRUE(key_exists(HKEY_LOCAL_MACHINE, bound)) << "the OEM entries stay";
    // Deletes the presence class and the OEM key that unregistration keeps, so that a later run
    // starts from the same registry state.
    Norv::delete_registry_tree(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID",
                               Norv::clsid_to_wstring(CLSID_VxpForceFeedbackAPI));
    Norv::delete_registry_tree(HKEY_LOCAL_MACHINE, OemPath, VxpRegistration::wheel_ids()[0]);
}

} // namespace
} // namespace ffbtest::vxp
