#include "legacy_driver/system/SystemServices.hpp"

#include "legacy_driver/system/DirectInputJoystickLocator.hpp"
#include "legacy_driver/system/SystemHidApi.hpp"

#include <atomic>

namespace {

DirectInputJoystickLocator g_systemLocator;
std::atomic<IJoystickLocator*> g_locator{&g_systemLocator};
// Null: the system's, made at the first use (it loads hid.dll, which must
// not happen from DllMain, where globals are made).
std::atomic<IHidApi*> g_hid{nullptr};

// Never destroyed: its destructor would call FreeLibrary on hid.dll at
// DLL_PROCESS_DETACH, which DllMain must not do.
IHidApi& SystemHid() {
    static SystemHidApi* const hid = new SystemHidApi();
    return *hid;
}

} // namespace

IJoystickLocator& SystemServices::JoystickLocator() {
    return *g_locator.load();
}

IHidApi& SystemServices::HidApi() {
    IHidApi* const hid = g_hid.load();
    return hid != nullptr ? *hid : SystemHid();
}

SystemServices::Override::Override(IJoystickLocator& locator, IHidApi& hid)
    : m_previousLocator(g_locator.exchange(&locator)), m_previousHid(g_hid.exchange(&hid)) {}

SystemServices::Override::~Override() {
    g_locator.store(m_previousLocator);
    g_hid.store(m_previousHid);
}
