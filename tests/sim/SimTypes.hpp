// Value types shared by the simulated device peers: feature table entries, firmware
// descriptions, one decoded request as a simulated device sees it, and the reply a
// simulated feature gives back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ffbtest {

using Bytes = std::vector<std::uint8_t>;

// Bounded reads of request parameters: a byte past the end reads as 0, so a
// short request is answered from what it carried, never from beyond it.
inline std::uint8_t byte_at(const Bytes& p, std::size_t i) {
    return i < p.size() ? p[i] : 0;
}
inline std::uint16_t be16_at(const Bytes& p, std::size_t i) {
    return static_cast<std::uint16_t>((byte_at(p, i) << 8) | byte_at(p, i + 1));
}
inline Bytes bytes_from(const Bytes& p, std::size_t from) {
    return from < p.size() ? Bytes(p.begin() + static_cast<std::ptrdiff_t>(from), p.end())
                           : Bytes{};
}

// One entry of a VXP 2.0 / Arbalest feature table. The type byte carries the flags
// bits 7..4 exactly as the device reports them.
struct FeatureEntry {
    std::uint8_t index = 0;
    std::uint16_t id = 0;
    std::uint8_t type = 0;
    std::uint8_t version = 0;
};

// One entry of a VLP feature table (report ids 0x13/0x14). Only bit 6 of the type
// byte means something to the host; value is the 32-bit word of the VLP record.
struct VlpFeatureEntry {
    std::uint8_t index = 0;
    std::uint16_t id = 0;
    std::uint8_t type = 0;
    std::uint8_t version = 0;
    std::uint32_t value = 0;
};

// One firmware entity as the FirmwareInfo feature lists it.
struct FirmwareEntity {
    std::uint8_t type = 0;    // low nibble on the wire
    std::string name = "MPM"; // first three bytes go on the wire, short names are zero-filled
    std::uint16_t version = 0;
    std::uint16_t build = 0;
    std::uint8_t flags = 0; // bit 0: active
    std::vector<std::uint8_t> extra = std::vector<std::uint8_t>(7, 0);
};

// Everything the FirmwareInfo feature reports; swap it at run time to simulate a
// firmware update.
struct FirmwareDescription {
    std::uint32_t unit_id = 0;
    std::uint16_t model_id_high = 0;
    std::uint16_t model_id1 = 0;
    std::uint16_t model_id2 = 0;
    std::uint16_t model_id3 = 0;
    std::uint8_t extended_model_id = 0;
    std::vector<FirmwareEntity> entities;
    // Absent: function 2 answers with the "invalid function" device error.
    std::optional<Bytes> serial_number;
};

// A request as the simulated device decoded it. For VLP the parameters are the
// reassembled fragment payloads, so they carry the zero fill of the last fragment.
struct FeatureRequest {
    std::uint8_t report_id = 0;
    std::uint8_t device_index = 0;
    std::uint8_t feature_index = 0;
    std::uint16_t feature_id = 0; // 0xFFFF when the index is not in the table
    std::uint8_t function = 0;
    std::uint8_t software_id = 0;
    Bytes params;
    bool vlp = false;
};

// What a simulated feature answers to one request.
class FeatureReply {
public:
    enum class Kind { Payload, DeviceError, Silence };

    static FeatureReply payload(Bytes bytes) {
        return FeatureReply(Kind::Payload, std::move(bytes), 0);
    }
    // The raw error byte that goes into byte 5 of the error reply.
    static FeatureReply error(std::uint8_t code) {
        return FeatureReply(Kind::DeviceError, {}, code);
    }
    static FeatureReply silence() { return FeatureReply(Kind::Silence, {}, 0); }

    // An event report of the same feature, sent right after the reply (e.g. a slot
    // that expired as a side effect of the request).
    FeatureReply& then_notify(std::uint8_t event, Bytes event_payload) {
        notifications_.push_back({event, std::move(event_payload)});
        return *this;
    }

    Kind kind() const { return kind_; }
    const Bytes& bytes() const { return bytes_; }
    std::uint8_t error_code() const { return error_code_; }
    struct Notification {
        std::uint8_t event;
        Bytes payload;
    };
    const std::vector<Notification>& notifications() const { return notifications_; }

private:
    FeatureReply(Kind kind, Bytes bytes, std::uint8_t code)
        : kind_(kind), bytes_(std::move(bytes)), error_code_(code) {}

    Kind kind_;
    Bytes bytes_;
    std::uint8_t error_code_;
    std::vector<Notification> notifications_;
};

// The behaviour of one feature of the simulated device. It runs under the device's
// lock: it must not call back into the SimulatedVxpDevice; keep its own state in
// what it captures.
using FeatureHandler = std::function<FeatureReply(const FeatureRequest&)>;

// Restricts an injected fault to some requests; an empty field matches everything.
struct RequestFilter {
    std::optional<std::uint8_t> feature_index;
    std::optional<std::uint16_t> feature_id;
    std::optional<std::uint8_t> function;

    static RequestFilter at_index(std::uint8_t index) {
        RequestFilter f;
        f.feature_index = index;
        return f;
    }
    static RequestFilter for_feature(std::uint16_t id) {
        RequestFilter f;
        f.feature_id = id;
        return f;
    }
    static RequestFilter for_function(std::uint16_t id, std::uint8_t function) {
        RequestFilter f;
        f.feature_id = id;
        f.function = function;
        return f;
    }

    bool matches(const FeatureRequest& request) const {
        return (!feature_index || *feature_index == request.feature_index) &&
               (!feature_id || *feature_id == request.feature_id) &&
               (!function || *function == request.function);
    }
};

// One input report the simulated device produces. due_after > 0 asks whoever
// carries the report (a simulated transport) to deliver it only after that delay.
struct InputReport {
    Bytes bytes;
    std::chrono::milliseconds due_after{0};
};

} // namespace ffbtest
