#pragma once
#include <windows.h>

#include <array>

// The 19 COM classes of the legacy driver: the IKVJoyForceAPI class and one
// effect-driver class per model, each with its friendly name and creator.
struct LegacyClassEntry {
    CLSID clsid;
    const wchar_t* friendlyName;
    // Makes one object and hands out the requested interface of it.
    HRESULT (*create)(REFIID riid, void** ppv);
};

class LegacyClassTable {
public:
    static constexpr size_t Count = 19;
    // The entry whose class the legacy-mode wheels are bound to.
    static constexpr size_t LegacyWheelIndex = 18;

    static const std::array<LegacyClassEntry, Count>& Entries();
    // The entry of a class id, or null.
    static const LegacyClassEntry* Find(REFCLSID clsid);
};
