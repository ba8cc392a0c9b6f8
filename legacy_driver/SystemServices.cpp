#include "legacy_driver/SystemServices.hpp"

#include "legacy_driver/DirectInputJoystickLocator.hpp"
#include "legacy_driver/SystemHidApi.hpp"

#include <atomic>

namespace {

DirectInputJoystickLocator g_systemLocator;
SystemHidApi g_systemHid;
std::atomic<IJoystickLocator*> g_locator{&g_systemLocator};
std::atomic<IHidApi*> g_hid{&g_systemHid};

} // namespace

IJoystickLocator& SystemServices::JoystickLocator() {
    return *g_locator.load();
}

IHidApi& SystemServices::HidApi() {
    return *g_hid.load();
}

SystemServices::Override::Override(IJoystickLocator& locator, IHidApi& hid)
    : m_previousLocator(g_locator.exchange(&locator)), m_previousHid(g_hid.exchange(&hid)) {}

SystemServices::Override::~Override() {
    g_locator.store(m_previousLocator);
    g_hid.store(m_previousHid);
}
