#include "transports/ArbalestTransport.hpp"

#include "core/LastError.hpp"
#include "core/make_ready_future.hpp"

#include <iterator>
#include <utility>

namespace portix {

namespace {

future<void> refuse(ErrorCode code, const char* detail) {
    set_last_error(code, detail, 0);
    return make_exceptional_future<void>(last_error_exception_ptr());
}

} // namespace

ArbalestTransport::ArbalestTransport(std::shared_ptr<IHardwareDevice> wrapped,
                                     std::vector<Byte> header, bool length_byte)
    : AdapterDevice(std::move(wrapped)), header_(std::move(header)), length_byte_(length_byte) {}

future<void> ArbalestTransport::write_async(std::vector<Byte> frame, bool blocking,
                                            DeviceInterface channel) {
    const bool accessory = wrapped()->connection_type() == accessory_connection;
    // The device index always goes, the report id too on an accessory link;
    // at least one byte must remain to be the link frame's first byte.
    if (frame.size() < (accessory ? 3u : 2u)) {
        return refuse(ErrorCode::WriteTooShort, "Arbalest frame too short");
    }
    frame.erase(frame.begin() + 1);
    if (accessory) {
        frame.erase(frame.begin());
    }
    if (length_byte_) {
        // Counts the bytes after the length byte, which must fit in it.
        const std::size_t following = frame.size() - 1;
        if (following > 0xFF) {
            return refuse(ErrorCode::ArbppInvalidSize,
                          "Arbalest frame too long for its length byte");
        }
        frame.insert(frame.begin() + 1, static_cast<Byte>(following));
    }
    frame.insert(frame.begin() + 1, header_.begin(), header_.end());
    return wrapped()->write_async(std::move(frame), blocking, channel);
}

void ArbalestTransport::onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                               DeviceInterface channel) {
    const std::size_t prefix = header_.size() + (length_byte_ ? 1 : 0);
    if (report.size() >= prefix + 1) {
        // The header's bytes are not checked against ours: the link's own.
        report.erase(report.begin() + 1,
                     report.begin() + 1 + static_cast<std::ptrdiff_t>(header_.size()));
        if (length_byte_) {
            const std::size_t following = report[1];
            report.erase(report.begin() + 1);
            // A short report is padded with zeros, a long one cut; both
            // stay within the 256 bytes a length byte can give.
            report.resize(following + 1, 0);
        }
        if (wrapped()->connection_type() == accessory_connection) {
            report.insert(report.begin(), 0x00);
        }
        report.insert(report.begin() + 1, 0xFF);
        report[0] = 0x12;
    }
    raise_read(std::move(report), os_error, length, channel, "ArbalestTransport::Read::onRead");
}

} // namespace portix
