#pragma once

#include "transports/AdapterDevice.hpp"

#include <vector>

namespace portix {

// Rewrites frames between the protocol layers' shape (report id, device
// index, message) and the link shape of an Arbalest device: no device index,
// no report id on an accessory link, optional fixed header bytes after the
// first byte and an optional length byte after those.
class ArbalestTransport : public AdapterDevice {
public:
    // The connection type of an accessory behind an accessory bus: its link
    // frames carry no report id.
    static constexpr int accessory_connection = 5;

    ArbalestTransport(std::shared_ptr<IHardwareDevice> wrapped, std::vector<Byte> header,
                      bool length_byte);

    // Fails with WriteTooShort when no message byte would be left on the
    // link, and with ArbppInvalidSize when the length does not fit the
    // length byte.
    future<void> write_async(std::vector<Byte> frame, bool blocking,
                             DeviceInterface channel) override;

protected:
    void onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                DeviceInterface channel) override;

private:
    const std::vector<Byte> header_;
    const bool length_byte_;
};

} // namespace portix
