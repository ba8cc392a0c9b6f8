#pragma once

#include "core/Bytes.hpp"
#include "core/ErrorCode.hpp"
#include "core/future.hpp"

#include <string>
#include <vector>

namespace portix {

// The device's state as a transmission sees it. Each field is a separate
// lock-free read, not one snapshot; only the order of the transport state and
// the closed mark matters (below).
// The software-id conflict and the id may come from different moments (the
// routing flags a conflict, a forget on the job queue moves the id, at any
// time); a conflict that lands just after it was read is met by the next
// transmission, and the id read here only labels a refusal and a flush frame.
struct TransmitConditions {
    bool transport_down = false;
    // The connect delay holds a connect back: nothing is to go out before it.
    bool connect_held_back = false;
    // Read after the transport state: a close marks the device closed before it
    // takes the transport down, so a transport seen down by a close is seen
    // closed too.
    bool closed = false;
    // Another program uses our software id: transmissions fail until a new one is chosen.
    bool software_id_conflict = false;
    int software_id = 0;

    // Frames cannot go out now.
    bool transport_unavailable() const { return transport_down || connect_held_back; }
    // Nor later in this transmission: it is refused.
    bool refused() const { return closed || transport_unavailable(); }
    // Why not: a close racing the transmission reads as the device's removal
    // whichever of its steps the transmission met.
    ErrorCode unavailable_code() const {
        return closed ? ErrorCode::DeviceRemoved : ErrorCode::NotConnected;
    }
};

// What a request transmitter needs of the device it sends for: the device's
// state that decides whether a frame may go out, its frame writes and the
// events it publishes.
class IRequestTransmitterHost {
public:
    virtual ~IRequestTransmitterHost() = default;

    // Asked wherever a transmission depends on the device's state; cheap and
    // lock-free, so it may be asked under the request lock. The transport
    // state is read before the closed mark.
    virtual TransmitConditions transmit_conditions() = 0;
    // Whether transmissions take the cross-process lock of the transport: a
    // configuration option, asked only outside the request lock.
    virtual bool interprocess_lock_wanted() = 0;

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
