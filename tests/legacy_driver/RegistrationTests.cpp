/*
 * Tests COM registration of the legacy driver's classes and the built driver DLL. Register writes
 * each class key with friendly name, module path and threading model, rebinds existing OEM
 * force-feedback entries of the two legacy wheels, and removes matching devices through an
 * injected device tree, which a fake records. Unregister removes only the class keys. Other tests
 * run regsvr32 and reg.exe on the built DLL, call its exports for every class, and rerun this
 * program as a child to check that unloading the DLL leaves winmm.dll loaded.
 */
#include "legacy_driver/com/LegacyClassTable.hpp"
#include "legacy_driver/com/LegacyRegistration.hpp"
#include "support/RegistryEntry.hpp"
#include "support/WideStrings.hpp"
#include "tests/legacy_driver/ComOwner.hpp"
#include "tests/support/ChildProgram.hpp"
#include "tests/support/ScratchRegistry.hpp"

#include <windows.h>

#include <dinput.h>
#include <dinputd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

namespace ffbtest::legacy {
namespace {

// The trailing backslash lets a wheel id be appended directly.
const std::wstring OemPath =
    L"System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\";

// A device tree of made-up devices that records what registration did.
class FakeDeviceTree : public Norv::IDeviceTree {
public:
    // A device whose removal is only recorded, so the test can inspect each device afterwards.
    struct FakeDevice : Device {
        std::wstring ids; // NUL-separated, closed by an empty string
        bool removed = false;
        std::span<const wchar_t> hardware_ids() const override { return {ids.data(), ids.size()}; }
        bool remove() override {
            removed = true;
            return true;
        }
    };

    void Add(const std::wstring& id) {
        devices.push_back(FakeDevice{});
        // Two NULs follow the id: one ends it and one is the empty string that closes the list.
        devices.back().ids = id + std::wstring(2, L'\0');
    }
    // The class GUID is ignored, so every listing visits every device, whichever class was asked
    // for; only the count of calls is kept.
    bool for_each_device(const GUID&, const std::function<void(Device&)>& visit) override {
        ++listings;
        for (auto& d : devices)
            visit(d);
        return true;
    }
    CONFIGRET reenumerate() override {
        ++reenumerations;
        return CR_SUCCESS;
    }

    std::vector<FakeDevice> devices;
    int listings = 0;
    int reenumerations = 0;
};

// Path under HKLM of the class key of one class-table entry.
std::wstring ClassKey(size_t entry) {
    return L"SOFTWARE\\Classes\\CLSID\\" +
           Norv::clsid_to_wstring(LegacyClassTable::Entries()[entry].clsid);
}

std::wstring ReadString(HKEY root, const std::wstring& path, const std::wstring& name) {
    return support::registry_text(root, path, name);
}

bool KeyExists(HKEY root, const std::wstring& path) {
    return support::key_exists(root, path);
}

// File paths differ only in case between writer and reader, so they are compared lowercased.
std::wstring Lower(std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return s;
}

TEST(Registration, ATruncatedModulePathIsRefused) {
    const auto full = LegacyRegistration::ModulePath(nullptr);
    ASSERT_TRUE(full.has_value());
    EXPECT_GT(full->size(), 5u);
    // A size equal to the path length leaves no room for the terminating NUL, so the result counts
    // as truncated; length + 1 is the first size that succeeds.
    EXPECT_FALSE(LegacyRegistration::ModulePath(nullptr, 5).has_value());
    EXPECT_FALSE(
        LegacyRegistration::ModulePath(nullptr, static_cast<DWORD>(full->size())).has_value())
        << "a path that exactly fills the buffer has lost its end";
    EXPECT_TRUE(
        LegacyRegistration::ModulePath(nullptr, static_cast<DWORD>(full->size() + 1)).has_value());
}

TEST(Registration, LegacyWheelIdsAreVendorAndProductInUpperCaseHex) {
    const std::vector<std::wstring> ids = LegacyRegistration::LegacyWheelIds();
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(L"VID_2E4B&PID_1109", ids[0]);
    EXPECT_EQ(L"VID_2E4B&PID_110A", ids[1]);
}

// Setup: an HKLM binding for PID_1109 holding a zero CLSID, and a per-user key for PID_110A with
// no binding. The scope closes both keys before Register runs.
TEST(Registration, RegistersTheClassesAndBindsTheLegacyWheels) {
    const std::wstring bound = OemPath + L"VID_2E4B&PID_1109\\OEMForceFeedback";
    {
        Norv::RegistryEntry oem;
        ASSERT_TRUE(oem.create(HKEY_LOCAL_MACHINE, bound, KEY_ALL_ACCESS));
        oem.write_value(
            L"CLSID", Norv::RegistryValue{std::wstring(L"{00000000-0000-0000-0000-000000000000}")});
        Norv::RegistryEntry user;
        ASSERT_TRUE(
            user.create(HKEY_CURRENT_USER, OemPath + L"VID_2E4B&PID_110A\\Sub", KEY_ALL_ACCESS));
    }
    FakeDeviceTree tree;
    // The first device carries a revision suffix and still matches. The second has the same id in
    // lower case, and the third is the other wheel under USB.
    tree.Add(L"HID\\VID_2E4B&PID_1109&REV_0100");
    tree.Add(L"HID\\vid_2e4b&pid_1109");
    tree.Add(L"USB\\VID_2E4B&PID_110A");

    // A null module handle, so the registered server path is what ModulePath(nullptr) gives.
    ASSERT_EQ(S_OK, LegacyRegistration::Register(tree, nullptr));

    const std::wstring module = *LegacyRegistration::ModulePath(nullptr);
    for (size_t i = 0; i < LegacyClassTable::Count; ++i) {
        EXPECT_EQ(LegacyClassTable::Entries()[i].friendlyName,
                  ReadString(HKEY_LOCAL_MACHINE, ClassKey(i), std::wstring()));
        EXPECT_EQ(module, ReadString(HKEY_LOCAL_MACHINE, ClassKey(i) + L"\\InProcServer32",
                                     std::wstring()));
        EXPECT_EQ(L"Both", ReadString(HKEY_LOCAL_MACHINE, ClassKey(i) + L"\\InProcServer32",
                                      L"ThreadingModel"));
    }
    EXPECT_EQ(Norv::clsid_to_wstring(
                  LegacyClassTable::Entries()[LegacyClassTable::LegacyWheelIndex].clsid),
              ReadString(HKEY_LOCAL_MACHINE, bound, L"CLSID"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, OemPath + L"VID_2E4B&PID_110A\\OEMForceFeedback"))
        << "no binding is created where none existed";
    // Register also removes the per-user OEM key of the second wheel.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, OemPath + L"VID_2E4B&PID_110A"));
    // HID then USB for each of the two ids, then one re-enumeration.
    EXPECT_EQ(4, tree.listings);
    EXPECT_EQ(1, tree.reenumerations);
    EXPECT_TRUE(tree.devices[0].removed);
    EXPECT_FALSE(tree.devices[1].removed) << "hardware ids compare case-sensitively";
    EXPECT_TRUE(tree.devices[2].removed);

    // Unregister takes no device tree: it touches neither devices nor OEM entries.
    EXPECT_EQ(S_OK, LegacyRegistration::Unregister());
    for (size_t i = 0; i < LegacyClassTable::Count; ++i)
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ClassKey(i))) << i;
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, bound))
        << "unregistration leaves the OEM entries alone";
    // Removes the OEM entry this test created, which Unregister left in place.
    EXPECT_TRUE(Norv::delete_registry_tree(HKEY_LOCAL_MACHINE, OemPath, L"VID_2E4B&PID_1109"));
}

TEST(Registration, Regsvr32RoundTripOfTheDriverDll) {
    // The build path uses forward slashes. It becomes a path on drive Z: with backslashes.
    std::wstring dll = Norv::utf8_to_wide(KESTLE_TEST_DLL);
    std::replace(dll.begin(), dll.end(), L'/', L'\\');
    dll = L"Z:" + dll;
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dll.c_str()));
    // /s suppresses the result dialog, so the run cannot block. Exit code 0 means
    // DllRegisterServer succeeded.
    ASSERT_TRUE(support::exited_with(support::run_program(L"regsvr32.exe /s \"" + dll + L"\""), 0));
    const size_t legacy = LegacyClassTable::LegacyWheelIndex;
    EXPECT_EQ(L"Norvane Legacy FF DLL",
              ReadString(HKEY_LOCAL_MACHINE, ClassKey(legacy), std::wstring()));
    EXPECT_EQ(Lower(dll),
              Lower(ReadString(HKEY_LOCAL_MACHINE, ClassKey(legacy) + L"\\InProcServer32",
                               std::wstring())));
    EXPECT_EQ(L"Both",
              ReadString(HKEY_LOCAL_MACHINE, ClassKey(0) + L"\\InProcServer32", L"ThreadingModel"));
    // reg.exe reads the value from a separate process. Exit code 0 means it found the value.
    EXPECT_TRUE(
        support::exited_with(support::run_program(L"reg.exe query \"HKLM\\" + ClassKey(legacy) +
                                                  L"\\InProcServer32\" /v ThreadingModel"),
                             0));

    ASSERT_TRUE(
        support::exited_with(support::run_program(L"regsvr32.exe /s /u \"" + dll + L"\""), 0));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ClassKey(legacy)));
    // After /u, querying the class key must fail.
    EXPECT_TRUE(support::exited_with_failure(
        support::run_program(L"reg.exe query \"HKLM\\" + ClassKey(legacy) + L"\"")));
}

TEST(DriverDll, ServesEveryClassThroughItsExports) {
    // The built DLL itself, as DirectInput loads it. Under Wine DirectInput
    // lists no joysticks, so DeviceID reports that the id cannot be opened
    // and keeps no device for it.
    std::wstring dll = Norv::utf8_to_wide(KESTLE_TEST_DLL);
    std::replace(dll.begin(), dll.end(), L'/', L'\\');
    HMODULE module = LoadLibraryW((L"Z:" + dll).c_str());
    ASSERT_NE(nullptr, module);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    auto canUnloadNow = reinterpret_cast<CanUnloadNow>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_NE(nullptr, getClassObject);
    ASSERT_NE(nullptr, canUnloadNow);
    EXPECT_NE(nullptr, GetProcAddress(module, "DllRegisterServer"));
    EXPECT_NE(nullptr, GetProcAddress(module, "DllUnregisterServer"));
    for (size_t i = 0; i < LegacyClassTable::Count; ++i) {
        // Per class: get the factory, lock and unlock the server, create an object, then release
        // the factory before the object.
        ComOwner<IClassFactory> factory;
        ASSERT_EQ(S_OK, getClassObject(LegacyClassTable::Entries()[i].clsid, IID_IClassFactory,
                                       factory.Put()))
            << i;
        // Factories hold the module counter: locking the server is honoured.
        EXPECT_EQ(S_OK, factory->LockServer(TRUE)) << i;
        EXPECT_EQ(S_OK, factory->LockServer(FALSE)) << i;
        ComOwner<IUnknown> object;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, object.Put())) << i;
        factory.Reset();
        // DirectInput version 0x800, external id 2. Attaching fails, a download to that id is
        // refused with E_INVALIDARG and leaves the handle at 0, and detaching still succeeds.
        if (i == 4) { // an effect-driver class: announce a joystick it cannot open
            ComOwner<IDirectInputEffectDriver> driver;
            ASSERT_EQ(S_OK, object->QueryInterface(IID_IDirectInputEffectDriver, driver.Put()));
            EXPECT_TRUE(FAILED(driver->DeviceID(0x800, 2, TRUE, 0, nullptr)));
            DICONSTANTFORCE force{5000};
            DIEFFECT effect{};
            effect.dwSize = sizeof effect;
            effect.dwFlags = DIEFF_POLAR;
            effect.cbTypeSpecificParams = sizeof force;
            effect.lpvTypeSpecificParams = &force;
            DWORD handle = 0;
            EXPECT_EQ(E_INVALIDARG,
                      driver->DownloadEffect(2, 0, &handle, &effect, DIEP_TYPESPECIFICPARAMS));
            EXPECT_EQ(0u, handle);
            EXPECT_EQ(S_OK, driver->DeviceID(0x800, 2, FALSE, 0, nullptr));
        }
        // Reset returns the count left after release; 0 means the test held the only reference.
        EXPECT_EQ(0u, object.Reset()) << i;
    }
    // S_FALSE even after every object and factory is released.
    EXPECT_EQ(S_FALSE, canUnloadNow());
    // The module stays loaded: it never offers to be unloaded.
}

// Set only in the child process this test launches.
constexpr wchar_t UnloadChildVariable[] = L"KESTLE_UNLOAD_CHILD";

// The child half of the test below, in a process where nothing but the
// driver loads winmm.dll.
void MakeADeviceAndUnloadTheDriver() {
    // Precondition: winmm must not be loaded yet, so a later load can only come from the driver.
    ASSERT_EQ(nullptr, GetModuleHandleW(L"winmm.dll")) << "the child must start without winmm";
    std::wstring dll = Norv::utf8_to_wide(KESTLE_TEST_DLL);
    std::replace(dll.begin(), dll.end(), L'/', L'\\');
    HMODULE module = LoadLibraryW((L"Z:" + dll).c_str());
    ASSERT_NE(nullptr, module);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
    auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    ASSERT_NE(nullptr, getClassObject);
    {
        ComOwner<IClassFactory> factory;
        ASSERT_EQ(S_OK, getClassObject(LegacyClassTable::Entries()[4].clsid, IID_IClassFactory,
                                       factory.Put()));
        ComOwner<IDirectInputEffectDriver> driver;
        ASSERT_EQ(S_OK,
                  factory->CreateInstance(nullptr, IID_IDirectInputEffectDriver, driver.Put()));
        // Making the device takes a time stamp through winmm, even though
        // Wine has no joystick for it to open.
        driver->DeviceID(0x800, 2, TRUE, 0, nullptr);
        driver->DeviceID(0x800, 2, FALSE, 0, nullptr);
    }
    // winmm.dll is now loaded by the driver.
    ASSERT_NE(nullptr, GetModuleHandleW(L"winmm.dll"));
    // The module handle from LoadLibraryW is the only reference this test takes, so one
    // FreeLibrary should unload the driver.
    ASSERT_TRUE(FreeLibrary(module));
    ASSERT_EQ(nullptr, GetModuleHandleW((L"Z:" + dll).c_str())) << "the driver was not unloaded";
    EXPECT_NE(nullptr, GetModuleHandleW(L"winmm.dll"))
        << "the driver freed winmm.dll while it was being unloaded";
}

// DllMain must not call FreeLibrary: the system DLLs that the driver loads for
// the life of the process stay loaded when it is unloaded.
TEST(DriverDll, KeepsItsSystemLibrariesWhenUnloaded) {
    // With no buffer, the call returns 0 only when the variable is unset. A nonzero value means
    // this is the child, which runs its half and returns.
    if (GetEnvironmentVariableW(UnloadChildVariable, nullptr, 0) != 0) {
        MakeADeviceAndUnloadTheDriver();
        return;
    }
    // This process has loaded winmm for its own devices: run in a fresh one.
    wchar_t self[MAX_PATH] = {};
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, self, MAX_PATH));
    // The child inherits the variable. It is cleared right after the run so later tests in this
    // process stay parent-side, and the filter runs only this test in the child.
    ASSERT_TRUE(SetEnvironmentVariableW(UnloadChildVariable, L"1"));
    const support::ProgramRun run =
        support::run_program(std::wstring(L"\"") + self +
                             L"\" --gtest_filter=DriverDll.KeepsItsSystemLibrariesWhenUnloaded");
    SetEnvironmentVariableW(UnloadChildVariable, nullptr);
    // The child exits with 0 only if its own assertions all passed.
    EXPECT_TRUE(support::exited_with(run, 0));
}

} // namespace
} // namespace ffbtest::legacy
