#pragma once

#include "core/Bytes.hpp"
#include "core/future.hpp"

#include <string>
#include <vector>

namespace portix {

// What a request transmitter needs of the device it sends for: the device's
// state that decides whether a frame may go out, its software id, its frame
// writes and the events it publishes.
class IRequestTransmitterHost {
public:
    virtual ~IRequestTransmitterHost() = default;

    // Frames cannot go out now: the transport is down or a connect is held back.
    virtual bool transport_unavailable() = 0;
    virtual bool transport_down() = 0;
    virtual bool device_closed() = 0;
    // Whether transmissions take the cross-process lock of the transport.
    virtual bool interprocess_lock_wanted() = 0;
    virtual int request_software_id() = 0;
    // Another program uses our software id: transmissions fail until a new one is chosen.
    virtual bool software_id_conflict() = 0;

    // Writes one frame: on the calling write thread when the device allows it,
    // else on the device's job queue. Called without the request lock.
    virtual future<void> write_on_jobqueue(std::vector<Byte> frame, bool initialise_first,
                                           int report_type) = 0;

    virtual void report_command_sent(const std::vector<Byte>& request) = 0;
    virtual void report_command_failed(unsigned code, unsigned system_error) = 0;
    virtual void report_command_failed_from_last_error() = 0;
    // A complete response; published to the device's report subscribers.
    virtual void publish_response(const std::vector<Byte>& response, unsigned os_error) = 0;
    // A timeout while a late reply to the previous request was seen: the
    // receiver buffers responses.
    virtual void buffered_response_detected() = 0;
};

} // namespace portix
