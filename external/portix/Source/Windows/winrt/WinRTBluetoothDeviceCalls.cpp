/*
 * Turns a runtime buffer into a byte vector through a data reader made from the runtime table's
 * statics, copying at most kMaxAttributeLength bytes.
 */
#include "Windows/winrt/WinRTBluetoothDeviceCalls.hpp"

#include "Windows/winrt/WinRTSystem.hpp"

#include <algorithm>

namespace portix::winrt_device {

namespace rt = platform::winrt;

std::vector<Byte> read_buffer(IWinRTSystem& runtime, rt::IBuffer* buffer) {
    // A null buffer gives an empty value without touching the runtime.
    if (buffer == nullptr) {
        return {};
    }
    rt::ComPtr<rt::IDataReaderStatics> statics;
    runtime.data_reader_statics(statics);
    rt::ComPtr<rt::IDataReader> reader;
    throw_if_failed(statics->FromBuffer(buffer, &reader));
    UINT32 length = 0;
    throw_if_failed(buffer->get_Length(&length));
    UINT32 held = 0;
    throw_if_failed(reader->get_UnconsumedBufferLength(&held));
    // The copy is the smallest of the buffer's length, what the reader holds and the cap: a length
    // of 600 with 600 held gives 512 bytes, and the rest is dropped.
    const UINT32 count = std::min({length, held, kMaxAttributeLength});
    std::vector<Byte> bytes(count);
    if (count > 0) {
        throw_if_failed(reader->ReadBytes(count, bytes.data()));
    }
    return bytes;
}

} // namespace portix::winrt_device
