// paired.xml as any program or user may have left it: whatever is read
// back must print and read again as the same entries.
#include "transports/PairedDeviceStore.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using portix::PairedDeviceStore;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto entries = PairedDeviceStore::parse(text);
    if (PairedDeviceStore::parse(PairedDeviceStore::print(entries)) != entries) {
        std::abort();
    }
    return 0;
}
