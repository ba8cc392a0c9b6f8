#pragma once
// An escape block as a 64-bit application lays it out: the common head
// (version 1 at offset 4) and room for a payload.
#include <windows.h>

#include <dinput.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ffbtest::legacy {

struct EscapeBlock {
    explicit EscapeBlock(DWORD command, size_t size = 20) : in(size, 0) {
        const uint32_t version = 1;
        std::memcpy(&in[4], &version, 4);
        escape.dwSize = sizeof escape;
        escape.dwCommand = command;
    }
    template <typename T>
    void Put(size_t at, const T& value) {
        std::memcpy(&in[at], &value, sizeof value);
    }
    // The block with its buffers, as the driver receives it.
    DIEFFESCAPE* Get() {
        escape.lpvInBuffer = in.data();
        escape.cbInBuffer = static_cast<DWORD>(in.size());
        escape.lpvOutBuffer = out;
        escape.cbOutBuffer = sizeof out;
        return &escape;
    }

    std::vector<uint8_t> in;
    uint8_t out[16] = {};
    DIEFFESCAPE escape{};
};

} // namespace ffbtest::legacy
