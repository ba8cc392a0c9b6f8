#pragma once

#include <windows.h>

// The two classes the VXP driver serves; registration and DllGetClassObject
// use the same values.

// The effect driver DirectInput creates for a wheel.
// {8E1C4B72-3D5A-4A6F-B2C9-61E0F7A8D314}
inline constexpr CLSID CLSID_VxpForceFeedbackDriver = {
    0x8e1c4b72, 0x3d5a, 0x4a6f, {0xb2, 0xc9, 0x61, 0xe0, 0xf7, 0xa8, 0xd3, 0x14}};

// The presence class cVxpForceFeedbackAPI.
// {C4F7E2A9-1B6D-4E35-8A0F-92D3B5C7E861}
inline constexpr CLSID CLSID_VxpForceFeedbackAPI = {
    0xc4f7e2a9, 0x1b6d, 0x4e35, {0x8a, 0x0f, 0x92, 0xd3, 0xb5, 0xc7, 0xe8, 0x61}};
