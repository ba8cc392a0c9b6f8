#pragma once
#include "legacy_driver/devices/CForceParameter.hpp"

#include <windows.h>

#include <unknwn.h>

// The legacy driver's own interface: reads and writes one device setting
// (a CForceParameter record) on a wheel device.
// {D3DF2A5E-CF82-473F-B36A-88F47381DB5A}
inline constexpr IID IID_IKVJoyForceAPI = {
    0xd3df2a5e, 0xcf82, 0x473f, {0xb3, 0x6a, 0x88, 0xf4, 0x73, 0x81, 0xdb, 0x5a}};

class IKVJoyForceAPI : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE SetForceParameter(DWORD code, CForceParameter* parameter) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetForceParameter(DWORD code, CForceParameter* parameter) = 0;
};
