// The two Windows types the escape decoder's interface uses, so that the
// decoder, which is plain C++ over the caller's bytes, builds natively for
// its fuzz target. Nothing else may include this.
#pragma once

#include <cstdint>

using DWORD = std::uint32_t; // unsigned long: 32 bits on Windows
using LPVOID = void*;
