/*
 * Holds one device request and its reply: the bytes sent, how incoming reports are matched to it,
 * and the promise its waiter reads. For fragmented requests set_fragmentation splits the request,
 * next_fragment emits numbered frames while can_send_fragment allows, on_response reassembles the
 * reply until response_complete, and complete fulfils the promise with the reply or the last
 * error. error_from_response turns a stored status or an error report into the last error and is
 * true only for a good reply.
 */
#include "device/DeviceRequest.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "features/framework/DeviceErrorCodes.hpp"
#include "features/framework/PayloadReader.hpp"

namespace portix {

namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kDescribeLimit = 32;

// Byte 2 holds one of the two error markers, kVxp10ErrorSubId or kFeatureErrorIndex.
bool is_error_index(unsigned byte2) {
    return byte2 == kVxp10ErrorSubId || byte2 == kFeatureErrorIndex;
}

} // namespace

DeviceRequest::DeviceRequest(const std::vector<Byte>& request, int cache_mode,
                             std::vector<std::uint32_t> match_positions, int protocol,
                             unsigned options)
    : request_(request), cache_mode_(cache_mode), match_positions_(std::move(match_positions)),
      options_(options), protocol_(protocol) {
    // Requests to feature indexes with bit 7 set are never answered from the
    // response cache.
    if (cache_mode_ == 1 && request_.size() > 2 && (request_[2] & 0x80) != 0) {
        cache_mode_ = 0;
    }
}

DeviceRequest::~DeviceRequest() = default;

// Pings differ by protocol: protocol 5 sends eight bytes v to v+7, wrapping past 0xFF, fragmented
// and matched on all eight; protocol 3 puts v in byte 6 and matches it; others put v in byte 4 and
// match only bytes 1 to 3.
std::shared_ptr<DeviceRequest> DeviceRequest::make_ping(int software_id, int ping_byte,
                                                        int protocol) {
    const auto swid = static_cast<Byte>(software_id);
    const auto v = static_cast<Byte>(ping_byte);
    if (protocol == 5) {
        // Function 2 of the VLP root echoes its parameters; all eight must come back.
        std::vector<Byte> frame{0x13, 0xFF, 0x00, static_cast<Byte>(swid | 0x20)};
        for (int i = 0; i < 8; ++i) {
            frame.push_back(static_cast<Byte>(v + i));
        }
        return std::make_shared<DeviceRequest>(frame, 0,
                                               std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7},
                                               protocol, kOptionFragmented);
    }
    if (protocol == 3) {
        // Root function 1 echoes its third parameter byte.
        std::vector<Byte> frame{0x10, 0xFF, 0x00, static_cast<Byte>(swid | 0x10), 0x00, 0x00, v};
        return std::make_shared<DeviceRequest>(frame, 0, std::vector<std::uint32_t>{2}, protocol,
                                               0);
    }
    std::vector<Byte> frame{0x10, 0xFF, 0x00, static_cast<Byte>(swid | 0x10), v, 0x00, 0x00};
    return std::make_shared<DeviceRequest>(frame, 0, std::vector<std::uint32_t>{}, protocol, 0);
}

// Exceptions from the future are swallowed; the result comes from error_from_response, true only
// for a good reply, and the last error carries any failure.
bool DeviceRequest::wait() {
    try {
        response_future().wait();
    } catch (...) {
        // The outcome is reported through the result and the last error.
    }
    return error_from_response();
}

// Hex dump of at most the first 32 request bytes: {0x10, 0xFF, 0x02} gives "10 FF 02".
std::string DeviceRequest::describe() {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    const std::size_t n = std::min(request_.size(), kDescribeLimit);
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0) {
            text += ' ';
        }
        text += digits[(request_[i] >> 4) & 0x0F];
        text += digits[request_[i] & 0x0F];
    }
    return text;
}

const std::vector<Byte>& DeviceRequest::request_bytes() {
    return request_;
}

// Publishes the stored status as the last error and returns false if it fails. A good status with
// a reply that is not an error report returns true; an error report is decoded from its marker,
// the protocol and byte 5, published, and returns false.
bool DeviceRequest::error_from_response() {
    if (!status_.set_last_error()) {
        return false;
    }
    if (response_.size() < kHeaderSize || !is_error_index(response_[2])) {
        return true;
    }
    const unsigned index = response_[2];
    const unsigned e = payload::u8(response_, 5);
    ErrorStatus reply_error;
    reply_error.code = device_error_code(index, protocol_, e);
    reply_error.sys = e;
    if (reply_error.code == ErrorCode::ArbppBusy && index == kFeatureErrorIndex) {
        // A busy Arbalest device tells in bytes 6 and 7 when to ask again.
        response_.resize(8, Byte{0});
        reply_error.payload = {response_[6], response_[7]};
    }
    reply_error.set_last_error();
    return false;
}

std::vector<Byte>& DeviceRequest::response_buffer(unsigned size) {
    if (response_.size() < size) {
        response_.resize(size, Byte{0});
    }
    return response_;
}

std::vector<Byte>& DeviceRequest::response() {
    return response_;
}

std::vector<Byte> DeviceRequest::response_payload() {
    return payload::tail(response_, kHeaderSize);
}

// exchange returns the old flag, so only the first caller sees false; mark_started and
// mark_completed work the same way.
bool DeviceRequest::mark_taken() {
    return taken_.exchange(true);
}

int DeviceRequest::state() {
    if (completed_.load()) {
        return 2;
    }
    return started_.load() ? 1 : 0;
}

bool DeviceRequest::taken() {
    return taken_.load();
}

bool DeviceRequest::completed() {
    return completed_.load();
}

std::shared_ptr<DeviceRequest> DeviceRequest::shared_from_this() {
    return std::enable_shared_from_this<DeviceRequest>::shared_from_this();
}

future<std::vector<Byte>> DeviceRequest::response_future() {
    return promise_.get_future();
}

// Built on first use from the bytes after the 4-byte header; a header-only request stays empty and
// is rebuilt on each call, and adopt_request_bytes clears it.
const std::vector<Byte>& DeviceRequest::parameters() {
    if (parameters_.empty() && request_.size() > kHeaderSize) {
        parameters_.assign(request_.begin() + kHeaderSize, request_.end());
    }
    return parameters_;
}

void DeviceRequest::adopt_request_bytes(const DeviceRequest& newer) {
    if (&newer == this) {
        return;
    }
    request_ = newer.request_;
    parameters_.clear();
}

// Keeps the high nibble of byte 3: 0x1A with id 3 becomes 0x13; an id above 15 keeps only its low
// four bits.
void DeviceRequest::set_software_id(int software_id) {
    if (request_.size() >= kHeaderSize) {
        request_[3] = static_cast<Byte>((request_[3] & 0xF0) | (software_id & 0x0F));
    }
}

bool DeviceRequest::mark_started() {
    return started_.exchange(true);
}

bool DeviceRequest::mark_completed() {
    return completed_.exchange(true);
}

void DeviceRequest::clear_status() {
    status_ = ErrorStatus{};
}

void DeviceRequest::set_status(ErrorCode code) {
    status_ = ErrorStatus{};
    status_.code = code;
}

void DeviceRequest::store_last_error() {
    status_ = last_error_status();
}

// Bytes 1 to 3 must equal the request's and the bytes at match_positions must agree. An error
// report matches by echo, its bytes 3 and 4 carrying request bytes 2 and 3; one failing that test
// falls through to the general compare.
bool DeviceRequest::matches(const std::vector<Byte>& report) const {
    const auto& q = request_;
    const auto& r = report;
    if (r.size() > 4 && r[2] == kVxp10ErrorSubId && q.size() >= 4) {
        if (r[1] == q[1] && r[3] == q[2] && r[4] == q[3]) {
            return true;
        }
        // A receiver answers a request to device index 0xFF with index 0x00.
        if (r[1] == 0x00 && q[1] == 0xFF && r[3] == q[2] && r[4] == q[3]) {
            return true;
        }
    } else if (r.size() > 4 && r[2] == kFeatureErrorIndex && q.size() >= 4) {
        if (r[1] == q[1] && r[3] == q[2] && r[4] == q[3]) {
            return true;
        }
    }
    if (q.empty() || r.empty()) {
        return false;
    }
    for (std::size_t i = 1; i <= 3; ++i) {
        if (payload::u8(r, i) != payload::u8(q, i)) {
            return false;
        }
    }
    if (!fragmented()) {
        for (const auto p : match_positions_) {
            if (payload::u8(q, std::size_t{p} + 4) != payload::u8(r, std::size_t{p} + 4)) {
                return false;
            }
        }
        return true;
    }
    if ((payload::u8(r, 4) & 0x80) == 0) {
        // A continuation fragment carries no parameters to compare.
        return true;
    }
    // Position p is request byte p+4 but reply byte p+5 in a fragment, because byte 4 is the
    // control byte.
    for (const auto p : match_positions_) {
        if (payload::u8(q, std::size_t{p} + 4) != payload::u8(r, std::size_t{p} + 5)) {
            return false;
        }
    }
    return true;
}

// A failing reply moves the last error into the status, so complete and later error_from_response
// calls report it.
void DeviceRequest::set_response(const std::vector<Byte>& report) {
    if (&report != &response_) {
        response_ = report;
    }
    if (!error_from_response()) {
        store_last_error();
    }
}

// A fragment's byte 4 must carry the number of fragments received so far in its low nibble.
// Replies that arrive while fewer than fragments_sent_ were received acknowledge request
// fragments; the one for the last request fragment starts the reply with its header and the data
// after byte 4, and later fragments append their data. Bit 0x40 ends the reply.
void DeviceRequest::on_response(const std::vector<Byte>& report) {
    if (!fragmented()) {
        set_response(report);
        return;
    }
    if (report.size() > 2 && is_error_index(report[2])) {
        set_response(report);
        response_complete_ = true;
        return;
    }
    const unsigned c = payload::u8(report, 4);
    const unsigned r = fragments_received_;
    if (((c ^ r) & 0x0F) != 0) {
        // Out of sequence: dropped; the attempt's time-out ends the wait.
        return;
    }
    fragments_received_ = r + 1;
    if (r < fragments_sent_) {
        if (r + 1 == fragment_count_) {
            // The answer to the last request fragment opens the reply.
            response_.assign(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                  report.size(), kHeaderSize)));
            const auto rest = payload::tail(report, 5);
            response_.insert(response_.end(), rest.begin(), rest.end());
        }
    } else {
        const auto rest = payload::tail(report, 5);
        response_.insert(response_.end(), rest.begin(), rest.end());
    }
    if ((c & 0x40) != 0) {
        response_complete_ = true;
    }
}

// The fragment payload is maximum_length minus 4, or 1 for lengths up to 4; the count rounds up
// over the bytes after the header, so with length 20 a 40-byte request gives 3 fragments. Length 0
// resets the counters but keeps the previous count and byte 0.
void DeviceRequest::set_fragmentation(int report_type, unsigned maximum_length, unsigned window) {
    report_type_ = report_type;
    fragments_sent_ = 0;
    fragments_received_ = 0;
    window_ = window == 0 ? 1 : window;
    fragment_payload_ = maximum_length > 4 ? maximum_length - 4 : 1;
    if (maximum_length == 0) {
        return;
    }
    if (!request_.empty()) {
        if (report_type == 2) {
            request_[0] = 0x13;
        } else if (report_type == 3) {
            request_[0] = 0x14;
        }
    }
    if (request_.size() < 5) {
        fragment_count_ = 1;
    } else {
        const auto body = static_cast<unsigned>(request_.size() - kHeaderSize);
        fragment_count_ = (body + fragment_payload_ - 1) / fragment_payload_;
    }
}

// Each frame is the header, a control byte and one zero-padded payload slice; the control is 0x20
// plus the sequence number's low nibble, with 0x80 on the first and 0x40 on the last, so three
// fragments carry 0xA0, 0x21, 0x62 and a single one 0xE0.
std::vector<Byte> DeviceRequest::next_fragment() {
    if (!fragmented()) {
        return request_;
    }
    if (fragment_count_ == 0) {
        return payload::slice(request_, 0, kHeaderSize);
    }
    const unsigned k = fragments_sent_;
    std::vector<Byte> frame(std::size_t{fragment_payload_} + 5, Byte{0});
    for (std::size_t i = 0; i < kHeaderSize; ++i) {
        frame[i] = payload::u8(request_, i);
    }
    Byte control = static_cast<Byte>(0x20 | (k & 0x0F));
    if (k == 0) {
        control |= 0x80;
    }
    if (k == fragment_count_ - 1) {
        control |= 0x40;
    }
    frame[4] = control;
    const std::size_t start = kHeaderSize + std::size_t{k} * fragment_payload_;
    if (start < request_.size()) {
        const std::size_t n = std::min<std::size_t>(fragment_payload_, request_.size() - start);
        std::copy_n(request_.begin() + static_cast<std::ptrdiff_t>(start), n, frame.begin() + 5);
    }
    ++fragments_sent_;
    return frame;
}

bool DeviceRequest::has_more_fragments() const {
    return fragmented() && fragments_sent_ < fragment_count_;
}

// At most window_ fragments may be sent beyond those answered; with window 1 each fragment waits
// for the reply to the previous one.
bool DeviceRequest::can_send_fragment() const {
    return fragmented() && fragments_sent_ < fragment_count_ &&
           fragments_sent_ < fragments_received_ + window_;
}

bool DeviceRequest::response_complete() const {
    return fragmented() ? response_complete_ : true;
}

// Fulfils the promise with the reply when it is good, otherwise with an exception built from the
// last error that error_from_response just set.
void DeviceRequest::complete() {
    if (error_from_response()) {
        promise_.set_value(response_);
    } else {
        promise_.set_exception(make_exception_ptr_from_status(last_error_status()));
    }
}

} // namespace portix
