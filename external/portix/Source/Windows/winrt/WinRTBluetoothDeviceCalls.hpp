#pragma once

#include "Windows/winrt/IWinRTSystem.hpp"
#include "core/Bytes.hpp"
#include "platform/WinRTBluetooth.hpp"

#include <cstdint>
#include <vector>

// Runtime calls the Bluetooth LE device makes in several places.
namespace portix::winrt_device {

// The largest number of entries taken from one list the stack hands out: a
// GATT server has far fewer services or characteristics than this.
inline constexpr std::uint32_t kMaxListEntries = 512;

// The elements of `view`, taken one by one while GetAt gives one; the count
// the view claims only bounds the walk. False when the count is unreadable.
template <class T, class I>
bool collect(const platform::winrt::ComPtr<platform::winrt::IVectorView<T>>& view,
             std::vector<platform::winrt::ComPtr<I>>& out) {
    UINT32 size = 0;
    if (!view || FAILED(view->get_Size(&size))) {
        return false;
    }
    for (UINT32 i = 0; i < size && i < kMaxListEntries; ++i) {
        platform::winrt::ComPtr<I> item;
        if (FAILED(view->GetAt(i, item.GetAddressOf())) || !item) {
            break;
        }
        out.push_back(std::move(item));
    }
    return true;
}

// The largest value an attribute may have.
inline constexpr std::uint32_t kMaxAttributeLength = 512;

// The bytes of `buffer`, read through a data reader. The copy is sized by
// what the reader really holds, never by a length alone.
std::vector<Byte> read_buffer(IWinRTSystem& runtime, platform::winrt::IBuffer* buffer);

} // namespace portix::winrt_device
