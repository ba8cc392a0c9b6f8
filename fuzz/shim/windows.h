// The few Windows types the natively built decoders' interfaces use: the
// escape decoder and the DirectInput effect validation and conversion are
// plain C++ over the caller's bytes. Only fuzz targets include this.
#pragma once

#include <cstdint>

using DWORD = std::uint32_t; // unsigned long: 32 bits on Windows
using LONG = std::int32_t;   // long: 32 bits on Windows
using LPVOID = void*;

#define INFINITE 0xFFFFFFFF
