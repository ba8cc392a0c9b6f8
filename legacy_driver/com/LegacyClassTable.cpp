/*
 * Builds the table of the driver's 19 COM classes, each pairing a class id and friendly name with
 * a creator that makes one object and hands out the requested interface. Class ids are written as
 * three fields plus a 64-bit tail that Guid spreads into bytes. Find looks up a class id for
 * DllGetClassObject, and Entries exposes the whole table for registration. Registration also
 * relies on the legacy wheel entry sitting at LegacyWheelIndex.
 */
#include "legacy_driver/com/LegacyClassTable.hpp"

#include "legacy_driver/com/CFFDrv.hpp"
#include "legacy_driver/com/CKVJoyForceAPI.hpp"
#include "legacy_driver/devices/models/CVBrillowRumbleDevice.hpp"
#include "legacy_driver/devices/models/CVCorvelRumbleDevice.hpp"
#include "legacy_driver/devices/models/CVDunnelWheelDevice.hpp"
#include "legacy_driver/devices/models/CVFennickWheelDevice.hpp"
#include "legacy_driver/devices/models/CVGorsleyWheelDevice.hpp"
#include "legacy_driver/devices/models/CVHaskelWheelDevice.hpp"
#include "legacy_driver/devices/models/CVIslindJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVKrandelRumbleDevice.hpp"
#include "legacy_driver/devices/models/CVMirrickRumbleDevice.hpp"
#include "legacy_driver/devices/models/CVOstrandWheelDevice.hpp"
#include "legacy_driver/devices/models/CVPellithJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVRubeckJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVTrenbyWheelDevice.hpp"
#include "legacy_driver/devices/models/CVUlmaricJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVWendrelRumbleDevice.hpp"
#include "legacy_driver/devices/models/CVYarrickWheelDevice.hpp"
#include "legacy_driver/devices/models/CVZephalWheelDevice.hpp"

#include <new>

namespace {

// Allocates the object (count 1), hands out the interface, and drops the
// creation reference, so a refused interface destroys the object again.
template <typename T>
HRESULT Create(REFIID riid, void** ppv) {
    // A null out pointer is refused before anything is allocated.
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // nothrow new turns an allocation failure into null, which is reported as E_OUTOFMEMORY.
    T* object = new (std::nothrow) T();
    if (object == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT result = object->QueryInterface(riid, ppv);
    // Counts traced: new leaves 1, a successful QueryInterface raises it to 2, and this Release
    // brings it back to 1, held by the caller. A refused interface leaves the count at 1, and
    // Release takes it to 0, deleting the object.
    object->Release();
    return result;
}

using CFFDrvKVVossel = CFFDrvFor<CVRubeckJoystickDevice>;
using CFFDrvKVTrenby = CFFDrvFor<CVTrenbyWheelDevice>;
using CFFDrvKVKrandel = CFFDrvFor<CVKrandelRumbleDevice>;
using CFFDrvKVPellith = CFFDrvFor<CVPellithJoystickDevice>;
using CFFDrvKVOstrand = CFFDrvFor<CVOstrandWheelDevice>;
using CFFDrvKVMirrick = CFFDrvFor<CVMirrickRumbleDevice>;
using CFFDrvKVDunnel = CFFDrvFor<CVDunnelWheelDevice>;
using CFFDrvKVHaskel = CFFDrvFor<CVHaskelWheelDevice>;
using CFFDrvKVCorvel = CFFDrvFor<CVCorvelRumbleDevice>;
using CFFDrvKVBrillow = CFFDrvFor<CVBrillowRumbleDevice>;
using CFFDrvKVWendrel = CFFDrvFor<CVWendrelRumbleDevice>;
using CFFDrvKVFennick = CFFDrvFor<CVFennickWheelDevice>;
using CFFDrvKVUlmaric = CFFDrvFor<CVUlmaricJoystickDevice>;
using CFFDrvKVYarrick = CFFDrvFor<CVYarrickWheelDevice>;
using CFFDrvKVGorsley = CFFDrvFor<CVGorsleyWheelDevice>;
using CFFDrvKVZephal = CFFDrvFor<CVZephalWheelDevice>;
using CFFDrvKVIslind = CFFDrvFor<CVIslindJoystickDevice>;
// The wheels in legacy mode are served as the Zephal wheel.
using CFFDrvLegacyWheel = CFFDrvFor<CVZephalWheelDevice>;

// The tail's bytes go most significant first, so 0xafd8d5d29f1c2cc6 becomes Data4 {0xaf, 0xd8,
// 0xd5, 0xd2, 0x9f, 0x1c, 0x2c, 0xc6}, the same order as the last two groups of the GUID's usual
// text form.
constexpr CLSID Guid(uint32_t a, uint16_t b, uint16_t c, uint64_t d) {
    return CLSID{a,
                 b,
                 c,
                 {static_cast<uint8_t>(d >> 56), static_cast<uint8_t>(d >> 48),
                  static_cast<uint8_t>(d >> 40), static_cast<uint8_t>(d >> 32),
                  static_cast<uint8_t>(d >> 24), static_cast<uint8_t>(d >> 16),
                  static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d)}};
}

// Order matters. Index 0 is the force-parameter class, index 18 must stay the legacy wheel class
// that LegacyWheelIndex names, and the demo's model list stores indices into this array. Entries
// 16 and 18 both create the Zephal wheel driver, under different class ids.
const std::array<LegacyClassEntry, LegacyClassTable::Count> Table = {{
    {Guid(0x508c9a02, 0x94bc, 0x4a48, 0xafd8d5d29f1c2cc6), L"Norvane Korvel Force API DLL",
     &Create<CKVJoyForceAPI>},
    {Guid(0xf5162444, 0x0ac1, 0x4b9d, 0x8e732b445ececc9c), L"Norvane Korvel Astrel FF DLL",
     &Create<CFFDrvKVVossel>},
    {Guid(0x31f98989, 0x9b50, 0x410d, 0x8b83b63612e3cb1f), L"Norvane Korvel Brisco FF DLL",
     &Create<CFFDrvKVTrenby>},
    {Guid(0x8e78f4cb, 0xca57, 0x45bc, 0x89f3d7b0e794464f), L"Norvane Korvel Quaver FF DLL",
     &Create<CFFDrvKVKrandel>},
    {Guid(0x6015adc3, 0x6e3a, 0x4687, 0xaa929ed07e6938dc), L"Norvane Korvel Talvik FF DLL",
     &Create<CFFDrvKVPellith>},
    {Guid(0x4e434d02, 0x28c4, 0x41fa, 0x8a719fbebf0e9e33), L"Norvane Tessik Force FF DLL",
     &Create<CFFDrvKVOstrand>},
    {Guid(0xc0460254, 0xaadf, 0x4e61, 0xad9951b0a8943ea4), L"Norvane Korvel Drifna FF DLL",
     &Create<CFFDrvKVMirrick>},
    {Guid(0x7a68c026, 0xfa42, 0x442f, 0x98b29c2971f8aa6c), L"Norvane Ridgeway FF DLL",
     &Create<CFFDrvKVDunnel>},
    {Guid(0x6c5e0053, 0xe946, 0x471b, 0xb08c9608c1e2a208), L"Norvane Tracklines FF DLL",
     &Create<CFFDrvKVHaskel>},
    {Guid(0xf1551060, 0x7140, 0x4240, 0xbf319748172d5c17), L"Norvane Korvel Quaver2 FF DLL",
     &Create<CFFDrvKVCorvel>},
    {Guid(0x39d29bd6, 0xeb36, 0x4ee7, 0xae06c62a2657cf06), L"Norvane Korvel Drifna2 FF DLL",
     &Create<CFFDrvKVBrillow>},
    {Guid(0x4d0afcca, 0x550f, 0x4e28, 0x9cbdbe6c69cb5c20), L"Norvane Cambrel FF DLL",
     &Create<CFFDrvKVWendrel>},
    {Guid(0x8ea65c64, 0xa288, 0x4c58, 0xa219200544b4eacc), L"Norvane Trackline Pro FF DLL",
     &Create<CFFDrvKVFennick>},
    {Guid(0x8bef605a, 0xeea1, 0x4524, 0x96d9934d57230947), L"Norvane Astrel Pro FF DLL",
     &Create<CFFDrvKVUlmaric>},
    {Guid(0x240c8645, 0x07ad, 0x42bb, 0xa481e832704531a6), L"Norvane VR100 Cambrel FF DLL",
     &Create<CFFDrvKVYarrick>},
    {Guid(0xc91c12d3, 0xc16a, 0x4629, 0xbb9b22ebb5e0f923), L"Norvane Trackline GT FF DLL",
     &Create<CFFDrvKVGorsley>},
    {Guid(0xa34c05dd, 0xba83, 0x466b, 0xa9f9c16e2542b277), L"Norvane VR200 Cambrel FF DLL",
     &Create<CFFDrvKVZephal>},
    {Guid(0x396762d9, 0xd538, 0x4fd7, 0x841c50a88c69e0cf), L"Norvane Norvane Skyhold VR300 FF DLL",
     &Create<CFFDrvKVIslind>},
    {Guid(0x765eefa9, 0x2b8c, 0x4019, 0xb1fa17f7083572ff), L"Norvane Legacy FF DLL",
     &Create<CFFDrvLegacyWheel>},
}};

} // namespace

const std::array<LegacyClassEntry, LegacyClassTable::Count>& LegacyClassTable::Entries() {
    // Returns the same static array every time, so references into it stay valid.
    return Table;
}

const LegacyClassEntry* LegacyClassTable::Find(REFCLSID clsid) {
    // Linear search over all 19 entries; the first equal class id wins, and an unknown id yields
    // null.
    for (const auto& entry : Table)
        if (IsEqualCLSID(entry.clsid, clsid))
            return &entry;
    return nullptr;
}
