// The exported entry points of the legacy driver besides DllCanUnloadNow.
#include "legacy_driver/com/LegacyClassTable.hpp"
#include "legacy_driver/com/LegacyModule.hpp"
#include "legacy_driver/com/LegacyRegistration.hpp"
#include "support/ServerClassFactory.hpp"
#include "support/Win32DeviceTree.hpp"

#include <memory>

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // Only a class factory is handed out; any other interface is refused before the class table is
    // searched.
    if (!IsEqualIID(riid, IID_IClassFactory))
        return E_NOINTERFACE;
    const LegacyClassEntry* entry = LegacyClassTable::Find(rclsid);
    if (entry == nullptr)
        return CLASS_E_CLASSNOTAVAILABLE;
    // The factory gets the module counter as a weak reference, plus a lambda holding a copy of the
    // entry's creator pointer.
    Norv::ServerClassFactory* factory = Norv::ServerClassFactory::create(
        GetModuleCounter(),
        [create = entry->create](const IID& iid, void** out) { return create(iid, out); });
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT result = factory->QueryInterface(riid, ppv);
    // As in the class table's Create, the creation reference is dropped once QueryInterface has
    // run, leaving only what QueryInterface handed out.
    factory->Release();
    return result;
}

STDAPI DllRegisterServer() {
    Norv::Win32DeviceTree tree;
    return LegacyRegistration::Register(tree, GetDllInstance());
}

STDAPI DllUnregisterServer() {
    return LegacyRegistration::Unregister();
}
