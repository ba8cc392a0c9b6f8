// The exported entry points of the VXP driver.
#include "Windows/manager/CPortix.hpp"
#include "support/ModuleLifetime.hpp"
#include "support/ServerClassFactory.hpp"
#include "support/Win32DeviceTree.hpp"
#include "vxp_driver/com/VxpClassIds.hpp"
#include "vxp_driver/com/VxpRegistration.hpp"
#include "vxp_driver/com/cVxpForceFeedbackAPI.hpp"
#include "vxp_driver/driver/Driver.hpp"
#include "vxp_driver/driver/DriverThreadFactory.hpp"

namespace {

// Passes make_driver_thread as the thread factory for each effect driver this creator makes.
HRESULT create_driver(const IID& riid, void** ppv) {
    return Norv::ForceFeedback::Driver::create(riid, ppv, &Norv::ForceFeedback::make_driver_thread);
}

void stop_library_root() {
    portix::CPortix::instance().stop_and_shutdown();
}

} // namespace

// Hands out a factory only for IClassFactory and only for the two served classes. After the null
// check, ppv is cleared so that each failure leaves it null.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IClassFactory))
        return E_NOINTERFACE;
    Norv::ServerClassFactory::Creator creator;
    if (IsEqualCLSID(rclsid, CLSID_VxpForceFeedbackDriver))
        creator = &create_driver;
    else if (IsEqualCLSID(rclsid, CLSID_VxpForceFeedbackAPI))
        creator = &cVxpForceFeedbackAPI::create;
    else
        return CLASS_E_CLASSNOTAVAILABLE;
    // The factory holds the module counter and the creator chosen above.
    Norv::ServerClassFactory* factory =
        Norv::ServerClassFactory::create(Norv::module_counter(), std::move(creator));
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT result = factory->QueryInterface(riid, ppv);
    // Drops the reference that create returned, so the caller holds only the one QueryInterface
    // added, and a refused interface leaves no factory behind.
    factory->Release();
    return result;
}

STDAPI DllCanUnloadNow() {
    // The device I/O library's threads and exit-time objects live in this
    // module until the process ends.
    return S_FALSE;
}

STDAPI DllRegisterServer() {
    Norv::Win32DeviceTree tree;
    // Registration works on the system's device tree and stops the library root when it is done.
    return VxpRegistration::register_server(tree, Norv::module_instance(), &stop_library_root);
}

STDAPI DllUnregisterServer() {
    return VxpRegistration::unregister_server(&stop_library_root);
}
