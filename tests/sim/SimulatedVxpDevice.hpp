// The protocol end of a wheel, at byte level: it takes the output reports the host
// writes (VXP 2.0 or Arbalest frames on report ids 0x10/0x11, VLP fragments on
// 0x13/0x14) and produces the input reports a real device would send back. It answers
// the discovery features (Root 0x0000, FeatureSet 0x0001, FirmwareInfo 0x0003, VLP Root
// 0x0102 and FeatureSet 0x0103) from its tables and any other feature from a handler
// registered for its feature id. Faults (device errors, silence, late replies, wrong
// software ids, lost fragment acknowledgements) can be injected for a number of
// requests. It records every frame it received. All members are thread-safe.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace ffbtest {

class SimulatedVxpDevice {
public:
    // What the device speaks on report ids 0x10/0x11.
    enum class Protocol {
        Vxp10,    // every request gets the VXP 1.0 "invalid sub id" error
        Vxp20,    // protocol kind 3
        Arbalest, // protocol kind 4: own error bytes, FeatureSet lists several entries a reply
    };

    // Feature ids of the built-in features.
    static constexpr std::uint16_t kRootId = 0x0000;
    static constexpr std::uint16_t kFeatureSetId = 0x0001;
    static constexpr std::uint16_t kFirmwareInfoId = 0x0003;
    static constexpr std::uint16_t kVlpRootId = 0x0102;
    static constexpr std::uint16_t kVlpFeatureSetId = 0x0103;

    // Starts with Root at 0, FeatureSet at 1, FirmwareInfo at 2 (version 1) and one
    // active main firmware entity; VLP is off.
    explicit SimulatedVxpDevice(Protocol protocol = Protocol::Vxp20);

    // A receiver stands in front of its paired devices as one of these.
    virtual ~SimulatedVxpDevice() = default;
    SimulatedVxpDevice(const SimulatedVxpDevice&) = delete;
    SimulatedVxpDevice& operator=(const SimulatedVxpDevice&) = delete;

    // ---- configuration ----
    void set_protocol(Protocol protocol);
    Protocol protocol() const;

    // Replaces the VXP feature table (index 0 should be the root).
    void set_features(std::vector<FeatureEntry> features);
    // Adds a feature at the next free index and returns that index.
    std::uint8_t add_feature(std::uint16_t id, std::uint8_t type = 0, std::uint8_t version = 0);
    std::vector<FeatureEntry> features() const;
    std::optional<std::uint8_t> index_of(std::uint16_t id) const;

    // Bytes 0 and 1 of the root's function 1 reply (TargetSw / ping); byte 2 echoes
    // the request's parameter byte 2.
    void set_protocol_version(std::uint8_t major, std::uint8_t minor);
    // Arbalest GetFeatureId: how many consecutive entries one reply lists (1..3).
    void set_arbalest_entries_per_reply(std::size_t entries);

    void set_firmware(FirmwareDescription firmware);
    FirmwareDescription firmware() const;

    // VLP on report ids 0x13 and 0x14. Lengths are HID report lengths without the
    // report id (0 disables that report id); frames are length + 1 bytes.
    void enable_vlp(std::size_t short_report_length = 19, std::size_t long_report_length = 63);
    void disable_vlp();
    std::size_t vlp_report_length(std::uint8_t report_id) const;
    // Replaces the VLP feature table; enable_vlp starts it with 0x0102 at 0 and 0x0103 at 1.
    void set_vlp_features(std::vector<VlpFeatureEntry> features);
    std::uint8_t add_vlp_feature(std::uint16_t id, std::uint8_t type = 0, std::uint8_t version = 0,
                                 std::uint32_t value = 0);
    // The six bytes of the VLP ProtocolCapabilities reply.
    void set_vlp_capabilities(Bytes capabilities);

    // Handlers for further features, by feature id; they also replace the built-in
    // ones. A feature in the table without a handler answers "invalid function".
    void set_handler(std::uint16_t feature_id, FeatureHandler handler);
    void set_vlp_handler(std::uint16_t feature_id, FeatureHandler handler);

    // Reply with a short 0x10 report when the request was 0x10 and the payload fits;
    // by default every reply is a long 0x11 report.
    void set_short_replies(bool enabled);

    // ---- fault injection (each counts requests that pass its filter) ----
    // Answer with a device error reply (error byte `code`, optional bytes 6...).
    void inject_error(std::uint8_t code, int times = 1, RequestFilter filter = {},
                      Bytes extra = {});
    // The protocol's busy error (VXP 2.0 / VLP 8; Arbalest 9 with bytes 6-7).
    void inject_busy(int times = 1, RequestFilter filter = {}, Bytes arbalest_extra = {0, 0});
    // Do not answer at all.
    void inject_silence(int times = 1, RequestFilter filter = {});
    // Answer, but mark the replies due only after `delay`.
    void inject_delay(std::chrono::milliseconds delay, int times = 1, RequestFilter filter = {});
    // Answer with another software id in the low nibble of byte 3.
    void inject_wrong_software_id(int times = 1, RequestFilter filter = {});
    // VLP: do not acknowledge the next `times` request fragments that need an ack.
    void drop_fragment_acks(int times = 1);
    void clear_faults();
    // Faults still armed (sum of the remaining counts).
    int pending_faults() const;

    // ---- traffic ----
    // Feeds one output report as the host wrote it; returns the input reports it
    // causes, in order.
    virtual std::vector<InputReport> receive(const Bytes& frame);

    // Unsolicited input reports, drained by whoever carries them. The listener (if
    // any) is called after each addition, outside the device lock.
    void queue_notification(std::uint8_t feature_index, std::uint8_t event, const Bytes& payload);
    void queue_vlp_notification(std::uint8_t feature_index, std::uint8_t event,
                                const Bytes& payload);
    void queue_foreign_reply(std::uint8_t feature_index, std::uint8_t function,
                             std::uint8_t software_id, const Bytes& payload);
    void queue_report(Bytes report, std::chrono::milliseconds due_after = {});
    virtual std::vector<InputReport> take_unsolicited();
    virtual void set_unsolicited_listener(std::function<void()> listener);
    // Frames addressed to a device index other than 0xFF (a device behind this
    // one) are recorded and handed to `router`, outside the device lock, which
    // answers them instead of this device. Unset: this device answers all.
    void set_device_router(std::function<std::vector<InputReport>(const Bytes&)> router);

    // ---- record ----
    std::vector<Bytes> received_frames() const;
    // Complete requests (VXP frames, reassembled VLP transfers), faults included.
    std::vector<FeatureRequest> received_requests() const;
    std::size_t request_count(const RequestFilter& filter = {}) const;
    void clear_record();

private:
    struct Fault {
        enum class Kind { Error, Silence, Delay, WrongSoftwareId } kind = Kind::Error;
        int remaining = 0;
        RequestFilter filter;
        std::uint8_t code = 0;
        Bytes extra;
        std::chrono::milliseconds delay{0};
    };
    struct AppliedFaults {
        bool error = false;
        std::uint8_t code = 0;
        Bytes extra;
        bool silence = false;
        std::chrono::milliseconds delay{0};
        bool wrong_software_id = false;
    };
    struct VlpAssembly {
        Bytes params;
        std::uint8_t last_sequence = 0;
    };

    void install_builtin_handlers();
    static Fault make_fault(Fault::Kind kind, int times, const RequestFilter& filter);
    void add_fault(Fault fault);
    AppliedFaults take_faults(const FeatureRequest& request);
    std::uint16_t feature_id_at(std::uint8_t index, bool vlp) const;
    FeatureReply dispatch(const FeatureRequest& request);
    std::uint8_t error_byte_invalid_index(bool vlp) const;
    std::uint8_t error_byte_invalid_function(bool vlp) const;
    std::uint8_t error_byte_invalid_argument(bool vlp) const;

    std::vector<InputReport> receive_vxp(const Bytes& frame);
    std::vector<InputReport> receive_vlp(const Bytes& frame);
    void answer_vlp(const Bytes& frame, std::uint8_t sequence, FeatureRequest request,
                    std::vector<InputReport>& out);

    // Built-in features (SimulatedVxpDeviceFeatures.cpp).
    FeatureReply root(const FeatureRequest& request);
    FeatureReply feature_set(const FeatureRequest& request);
    FeatureReply firmware_info(const FeatureRequest& request);
    FeatureReply vlp_root(const FeatureRequest& request);
    FeatureReply vlp_feature_set(const FeatureRequest& request);

    void notify_listener();
    // The router for a frame that addresses a device behind this one (the
    // frame is recorded then); empty for frames this device answers.
    std::function<std::vector<InputReport>(const Bytes&)> router_for(const Bytes& frame);

    mutable std::mutex state_mutex_; // guards every member below
    Protocol protocol_;
    std::map<std::uint8_t, FeatureEntry> features_;
    std::map<std::uint8_t, VlpFeatureEntry> vlp_features_;
    std::map<std::uint16_t, FeatureHandler> handlers_;
    std::map<std::uint16_t, FeatureHandler> vlp_handlers_;
    std::uint8_t version_major_ = 4;
    std::uint8_t version_minor_ = 2;
    std::size_t arbalest_entries_ = 3;
    FirmwareDescription firmware_;
    std::map<std::uint8_t, std::size_t> vlp_lengths_; // report id -> report length
    Bytes vlp_capabilities_{0, 0, 0, 0, 0, 0};
    bool short_replies_ = false;
    std::vector<Fault> faults_;
    int dropped_acks_ = 0;
    std::map<std::uint32_t, VlpAssembly> vlp_assemblies_; // by report id and header bytes 1-3
    std::vector<InputReport> unsolicited_;
    std::function<void()> listener_;
    std::function<std::vector<InputReport>(const Bytes&)> router_;
    std::vector<Bytes> frames_;
    std::vector<FeatureRequest> requests_;
};

} // namespace ffbtest
