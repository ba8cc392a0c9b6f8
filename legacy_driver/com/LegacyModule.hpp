#pragma once
#include <windows.h>

#include <memory>

namespace Norv {
class ReferenceCounter;
}

// Driver-wide state of the legacy driver: the module lifetime counter, the
// saved module handle and the driver lock that serialises DirectInput device
// discovery. DllMain calls the two process hooks; test programs, which have
// no DllMain of ours, call them themselves.
void LegacyModuleProcessAttach(HINSTANCE instance);
void LegacyModuleProcessDetach();

// Every object that holds the module (COM objects, virtual devices,
// simulation threads) counts once while it lives.
// The counter itself, for the class factories, which hold it weakly.
std::weak_ptr<Norv::ReferenceCounter> GetModuleCounter();

void DllAddRef();
void DllRelease();

void LockDriver();
void UnlockDriver();

HINSTANCE GetDllInstance();

STDAPI DllCanUnloadNow();
