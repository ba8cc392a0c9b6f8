#pragma once

#include <windows.h>

#include <unknwn.h>

// The presence interface: an application that can create it knows the VXP
// driver is installed. It adds nothing to IUnknown.
// {5B0D9A31-6C2E-4F8A-9E43-0B7C1D2A6F54}
inline constexpr IID IID_IVxpForceFeedbackAPI = {
    0x5b0d9a31, 0x6c2e, 0x4f8a, {0x9e, 0x43, 0x0b, 0x7c, 0x1d, 0x2a, 0x6f, 0x54}};

class IVxpForceFeedbackAPI : public IUnknown {};
