#include "legacy_driver/SystemServices.hpp"

#include "legacy_driver/DirectInputJoystickLocator.hpp"
#include "legacy_driver/SystemHidApi.hpp"

#include <atomic>

namespace {

DirectInputJoystickLocator g_systemLocator;
std::atomic<IJoystickLocator*> g_locator{&g_systemLocator};
// Null: the system's, made at the first use (it loads hid.dll, which must
// not happen from DllMain, where globals are made).
std::atomic<IHidApi*> g_hid{nullptr};

IHidApi& SystemHid() {
    static SystemHidApi hid;
    return hid;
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
