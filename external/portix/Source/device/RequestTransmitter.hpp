#pragma once

#include "core/Bytes.hpp"
#include "core/ErrorCode.hpp"
#include "core/future.hpp"
#include "core/interprocess_mutex.hpp"
#include "core/slim_mutex.hpp"
#include "device/RequestChannel.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <vector>

namespace portix {

class DeviceRequest;
class IHardwareDevice;
class IRequestTransmitterHost;
struct TransmitConditions;

// One transmission at a time of a device's requests: writes a request's
// frames, waits for its reply and sets its outcome. The reply comes from the
// transport's reading thread through on_input, which hands it to the pending
// request under the request lock (the channel's, which outlives the device). The transmitter also
// remembers the request sent last, so that a late reply to it can be told from another program's
// traffic.
class RequestTransmitter {
public:
    RequestTransmitter(IRequestTransmitterHost& host, std::shared_ptr<IHardwareDevice> transport,
                       RequestChannel& channel, unsigned fragment_window,
                       bool late_response_tracking);
    RequestTransmitter(const RequestTransmitter&) = delete;
    RequestTransmitter& operator=(const RequestTransmitter&) = delete;

    // One attempt of `request` (write thread): its outcome is in its status
    // and response.
    void transmit(const std::shared_ptr<DeviceRequest>& request);
    // An input report (transport's reading thread): true when it answered the
    // pending request.
    bool on_input(const std::vector<Byte>& report, unsigned os_error);
    // Whether the request transmitted last matches `report`.
    bool last_sent_matches(const std::vector<Byte>& report);
    // Abandons the pending request for good: every later transmission and
    // frame write fails.
    void cancel_pending();
    // The transport went away: forgets the pending and the last request and
    // wakes the reply wait.
    void drop_pending();

    bool cancelled() const { return cancelled_.load(); }
    void set_response_timeout(int ms) { response_timeout_ms_.store(ms); }

    // The next frame write first asks the transport whether the device is still there.
    bool take_transport_recheck() { return transport_recheck_.exchange(false); }
    bool transport_recheck_pending() const { return transport_recheck_.load(); }
    void clear_transport_recheck() { transport_recheck_.store(false); }

    // The receiver buffers responses: every normal request is pinged first and
    // followed by a flush frame.
    bool buffered_response_mode() const { return buffered_response_mode_.load(); }
    void leave_buffered_response_mode() { buffered_response_mode_.store(false); }

private:
    // How the frames of a transmission and the wait for its reply ended.
    enum class Reply { Answered, Silent, WriteFailed, NotExpected };
    // What a transmission settled on, reported once the request lock is released.
    struct Outcome {
        ErrorCode failure = ErrorCode::Success;
        bool buffered_responses_detected = false;
    };

    // The steps of `transmit`, in their order. Those taking `lock` run under
    // the request lock and release it only around writes and reports.

    // Why the request cannot go out now; Success, with its fragmentation chosen, when it can.
    ErrorCode admission_refusal(DeviceRequest& request);
    ErrorCode choose_fragmentation(DeviceRequest& request);
    // The cross-process lock, or why its wait was given up.
    struct InterprocessTurn {
        std::unique_lock<interprocess_mutex> lock;
        // Success, or the refusal the device's state gave when the wait was given up.
        ErrorCode refusal = ErrorCode::Success;
    };
    InterprocessTurn take_interprocess_lock();
    // True: the device closed or lost its transport since the admission; failed,
    // `lock` released.
    bool refuse_when_gone(DeviceRequest& request, std::unique_lock<slim_mutex>& lock,
                          const TransmitConditions& device);
    // True: failed with SwidConflict, `lock` released.
    bool refuse_on_software_id_conflict(DeviceRequest& request, std::unique_lock<slim_mutex>& lock,
                                        const TransmitConditions& device);
    void open_response_window(const std::shared_ptr<DeviceRequest>& request);
    Reply send_frames_and_await_reply(const std::shared_ptr<DeviceRequest>& request,
                                      std::unique_lock<slim_mutex>& lock, int software_id);
    bool send_next_frame(const std::shared_ptr<DeviceRequest>& request,
                         std::unique_lock<slim_mutex>& lock, std::size_t window);
    void send_flush(std::unique_lock<slim_mutex>& lock, int software_id);
    // Waits for the reply to the frames sent so far (after the last frame, for
    // their writes first).
    Reply await_reply(const std::shared_ptr<DeviceRequest>& request,
                      std::unique_lock<slim_mutex>& lock);
    Outcome settle(const std::shared_ptr<DeviceRequest>& request, Reply reply);
    void report_outcome(DeviceRequest& request, const Outcome& outcome);
    // Reports `code` to the command monitors and makes it the request's status.
    void fail(DeviceRequest& request, ErrorCode code, unsigned system_error = 0);

    // Waits until at most `n` frame writes are outstanding, with `lock` released
    // meanwhile; false after a failed write, which becomes the request's status.
    bool drain_writes(const std::shared_ptr<DeviceRequest>& request,
                      std::unique_lock<slim_mutex>& lock, std::size_t n);

    IRequestTransmitterHost& host_;
    const std::shared_ptr<IHardwareDevice> transport_;
    RequestChannel& channel_;
    const unsigned fragment_window_;
    const bool late_response_tracking_;

    // The transmission in flight, guarded by the channel's request mutex (the
    // atomics are read without it).
    slim_mutex& request_mutex_;
    slim_condition_variable& response_condition_;
    std::shared_ptr<DeviceRequest> pending_;
    std::shared_ptr<DeviceRequest> last_sent_;
    bool response_window_open_ = false;
    std::list<std::shared_ptr<RequestChannel::WriteWatch>> outstanding_writes_;
    // When the last drained write settled: the reply's time-out counts from there.
    std::chrono::steady_clock::time_point writes_settled_at_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> transport_recheck_{false};
    std::atomic<bool> late_response_seen_{false};
    std::atomic<bool> buffered_response_mode_{false};
    std::atomic<int> response_timeout_ms_{3000};
    std::unique_ptr<interprocess_mutex> interprocess_lock_; // write thread only
};

} // namespace portix
