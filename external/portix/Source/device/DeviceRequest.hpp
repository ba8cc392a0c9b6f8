#pragma once

// One request on its way through a device: the frame to send, the rules by
// which a report is recognised as its reply, the reply (reassembled from VLP
// fragments where needed), the outcome and the promise of the caller's future.
//
// The request takes no lock of its own: the device serialises changes of the
// response, the fragment counters and the status. The taken, started and
// completed transitions are atomic exchanges so exactly one party wins each.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Bytes.hpp"
#include "core/ErrorStatus.hpp"
#include "core/future.hpp"
#include "device/IDeviceRequest.hpp"
#include "device/interfaces/RequestOptions.hpp"

namespace portix {

class DeviceRequest : public IDeviceRequest, public std::enable_shared_from_this<DeviceRequest> {
public:
    DeviceRequest(const std::vector<Byte>& request, int cache_mode,
                  std::vector<std::uint32_t> match_positions, int protocol, unsigned options);
    ~DeviceRequest() override;

    // The liveness ping of a protocol, sent between attempts.
    static std::shared_ptr<DeviceRequest> make_ping(int software_id, int ping_byte, int protocol);

    bool wait() override;
    std::string describe() override;
    const std::vector<Byte>& request_bytes() override;
    bool error_from_response() override;
    std::vector<Byte>& response_buffer(unsigned size) override;
    std::vector<Byte>& response() override;
    std::vector<Byte> response_payload() override;
    bool mark_taken() override;
    int state() override;
    bool taken() override;
    bool completed() override;
    std::shared_ptr<DeviceRequest> shared_from_this() override;
    future<std::vector<Byte>> response_future() override;

    int cache_mode() const { return cache_mode_; }
    unsigned options() const { return options_; }
    int priority() const { return priority_; }
    int report_type() const { return report_type_; }
    unsigned fragment_window() const { return window_; }
    bool pre_write_hook() const { return pre_write_hook_; }
    void set_pre_write_hook(bool on) { pre_write_hook_ = on; }
    int protocol() const { return protocol_; }
    const std::vector<std::uint32_t>& match_positions() const { return match_positions_; }

    const std::vector<Byte>& parameters();
    void adopt_request_bytes(const DeviceRequest& newer);
    void set_software_id(int software_id);
    bool mark_started();
    bool mark_completed();

    void clear_status();
    void set_status(ErrorCode code);
    void store_last_error();

    bool matches(const std::vector<Byte>& report) const;
    void set_response(const std::vector<Byte>& report);
    void on_response(const std::vector<Byte>& report);

    void set_fragmentation(int report_type, unsigned maximum_length, unsigned window);
    std::vector<Byte> next_fragment();
    bool has_more_fragments() const;
    bool can_send_fragment() const;
    bool response_complete() const;

    void complete();

private:
    bool fragmented() const { return (options_ & kOptionFragmented) != 0; }

    promise<std::vector<Byte>> promise_;
    std::vector<Byte> request_;
    std::vector<Byte> parameters_;
    int cache_mode_;
    std::vector<std::uint32_t> match_positions_;
    std::vector<Byte> response_;
    ErrorStatus status_;
    std::atomic<bool> completed_{false};
    std::atomic<bool> started_{false};
    bool pre_write_hook_ = false;
    std::atomic<bool> taken_{false};
    int priority_ = 0;
    unsigned options_;
    int protocol_;
    unsigned fragment_count_ = 0;
    unsigned fragment_payload_ = 0;
    unsigned window_ = 1;
    unsigned fragments_sent_ = 0;
    unsigned fragments_received_ = 0;
    bool response_complete_ = false;
    int report_type_ = 0;
};

} // namespace portix
