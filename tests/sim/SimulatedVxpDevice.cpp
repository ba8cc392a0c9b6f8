// The simulated wheel's request handling: framing, VLP fragments, faults and the
// unsolicited report queue. The built-in features are in
// SimulatedVxpDeviceFeatures.cpp.
#include "tests/sim/SimulatedVxpDevice.hpp"

#include "tests/sim/VxpFrames.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace ffbtest {

namespace {

// Sentinel feature id returned for a table index that has no entry; dispatch answers it with the
// invalid-index error byte, so a table entry that really carries this id is also treated as
// missing.
constexpr std::uint16_t kNoFeature = 0xFFFF;

// Builds the firmware the constructor installs: a bootloader entity of type 1 and a main entity of
// type 0, plus a serial number made of the ASCII bytes of a twelve-character string. set_firmware
// replaces the whole description, entities included.
FirmwareDescription default_firmware() {
    FirmwareDescription fw;
    fw.unit_id = 0x5A17C0DE;
    fw.model_id_high = 0x0001;
    fw.model_id1 = 0x1A0E;
    fw.model_id2 = 0;
    fw.model_id3 = 0;
    fw.extended_model_id = 0;
    FirmwareEntity bootloader;
    bootloader.type = 1;
    bootloader.name = "BOT";
    bootloader.version = 0x0101;
    bootloader.build = 0x0007;
    bootloader.flags = 0;
    FirmwareEntity main_firmware;
    main_firmware.type = 0;
    main_firmware.name = "MPM";
    main_firmware.version = 0x1203;
    main_firmware.build = 0x0045;
    main_firmware.flags = 1;
    fw.entities = {bootloader, main_firmware};
    const std::string serial = "SIMWHEEL0001";
    fw.serial_number = Bytes(serial.begin(), serial.end());
    return fw;
}

// Worked values: 3 gives 4, 14 gives 15, 15 gives 1 and 0 gives 1, so for every four-bit id the
// result differs from the input.
std::uint8_t other_software_id(std::uint8_t software_id) {
    // Another id in 1..15, never the one the host uses.
    return static_cast<std::uint8_t>(software_id % 15 + 1);
}

} // namespace

SimulatedVxpDevice::SimulatedVxpDevice(Protocol protocol)
    : protocol_(protocol), firmware_(default_firmware()) {
    // Default table keyed by index: 0 is the root, 1 the feature set and 2 firmware info, the last
    // with version 1; every other feature must be added with add_feature or set_features.
    features_ = {{0, {0, kRootId, 0x00, 0}},
                 {1, {1, kFeatureSetId, 0x00, 0}},
                 {2, {2, kFirmwareInfoId, 0x00, 1}}};
    install_builtin_handlers();
}

// A feature id present in the table but missing from these maps reaches dispatch's
// invalid-function error; regular and VLP requests look in separate maps, chosen by request.vlp.
void SimulatedVxpDevice::install_builtin_handlers() {
    // Called from the constructor only; the handlers run under state_mutex_.
    handlers_[kRootId] = [this](const FeatureRequest& r) { return root(r); };
    handlers_[kFeatureSetId] = [this](const FeatureRequest& r) { return feature_set(r); };
    handlers_[kFirmwareInfoId] = [this](const FeatureRequest& r) { return firmware_info(r); };
    vlp_handlers_[kVlpRootId] = [this](const FeatureRequest& r) { return vlp_root(r); };
    vlp_handlers_[kVlpFeatureSetId] = [this](const FeatureRequest& r) {
        return vlp_feature_set(r);
    };
}

// ---- configuration ----

void SimulatedVxpDevice::set_protocol(Protocol protocol) {
    // Every accessor takes state_mutex_, so tests may change settings while the transport thread
    // is inside receive.
    std::lock_guard lock(state_mutex_);
    protocol_ = protocol;
}

SimulatedVxpDevice::Protocol SimulatedVxpDevice::protocol() const {
    std::lock_guard lock(state_mutex_);
    return protocol_;
}

// Replaces the table; entries are keyed by their own index, so a duplicate index keeps the later
// entry, gaps are allowed and features() returns the entries in index order.
void SimulatedVxpDevice::set_features(std::vector<FeatureEntry> features) {
    std::lock_guard lock(state_mutex_);
    features_.clear();
    for (const auto& f : features) {
        features_[f.index] = f;
    }
}

std::uint8_t SimulatedVxpDevice::add_feature(std::uint16_t id, std::uint8_t type,
                                             std::uint8_t version) {
    std::lock_guard lock(state_mutex_);
    // The new index is one past the highest in use, not the first gap: a table holding 0, 1 and 5
    // hands out 6. Once index 0xFF is taken, every further call throws.
    const unsigned next = features_.empty() ? 0u : features_.rbegin()->first + 1u;
    if (next > 0xFF) {
        throw std::length_error("simulated feature table is full");
    }
    const auto index = static_cast<std::uint8_t>(next);
    features_[index] = {index, id, type, version};
    return index;
}

std::vector<FeatureEntry> SimulatedVxpDevice::features() const {
    std::lock_guard lock(state_mutex_);
    std::vector<FeatureEntry> result;
    for (const auto& [index, f] : features_) {
        result.push_back(f);
    }
    return result;
}

// Linear scan in index order, so when two entries share an id the lower index is returned.
std::optional<std::uint8_t> SimulatedVxpDevice::index_of(std::uint16_t id) const {
    std::lock_guard lock(state_mutex_);
    for (const auto& [index, f] : features_) {
        if (f.id == id) {
            return index;
        }
    }
    return std::nullopt;
}

void SimulatedVxpDevice::set_protocol_version(std::uint8_t major, std::uint8_t minor) {
    std::lock_guard lock(state_mutex_);
    version_major_ = major;
    version_minor_ = minor;
}

// Worked values: 0 becomes 1 and 5 becomes 3.
void SimulatedVxpDevice::set_arbalest_entries_per_reply(std::size_t entries) {
    std::lock_guard lock(state_mutex_);
    // A 20-byte report holds the count byte and at most three 4-byte entries.
    arbalest_entries_ = std::clamp<std::size_t>(entries, 1, 3);
}

void SimulatedVxpDevice::set_firmware(FirmwareDescription firmware) {
    std::lock_guard lock(state_mutex_);
    firmware_ = std::move(firmware);
}

FirmwareDescription SimulatedVxpDevice::firmware() const {
    std::lock_guard lock(state_mutex_);
    return firmware_;
}

// A zero length leaves that report id unsupported, and receive_vlp drops frames on it. Calling
// again replaces both lengths but keeps an existing VLP feature table; the default root and
// feature-set entries are added only when the table is empty.
void SimulatedVxpDevice::enable_vlp(std::size_t short_report_length,
                                    std::size_t long_report_length) {
    std::lock_guard lock(state_mutex_);
    vlp_lengths_.clear();
    if (short_report_length > 0) {
        vlp_lengths_[frames::kVlpShortReportId] = short_report_length;
    }
    if (long_report_length > 0) {
        vlp_lengths_[frames::kVlpLongReportId] = long_report_length;
    }
    if (vlp_features_.empty()) {
        vlp_features_ = {{0, {0, kVlpRootId, 0x00, 0, 0}}, {1, {1, kVlpFeatureSetId, 0x00, 0, 0}}};
    }
}

// Partial assemblies are dropped as well, so a later enable_vlp never completes a request begun
// before; the VLP feature table is kept.
void SimulatedVxpDevice::disable_vlp() {
    std::lock_guard lock(state_mutex_);
    vlp_lengths_.clear();
    vlp_assemblies_.clear();
}

std::size_t SimulatedVxpDevice::vlp_report_length(std::uint8_t report_id) const {
    std::lock_guard lock(state_mutex_);
    const auto it = vlp_lengths_.find(report_id);
    return it == vlp_lengths_.end() ? 0 : it->second;
}

void SimulatedVxpDevice::set_vlp_features(std::vector<VlpFeatureEntry> features) {
    std::lock_guard lock(state_mutex_);
    vlp_features_.clear();
    for (const auto& f : features) {
        vlp_features_[f.index] = f;
    }
}

std::uint8_t SimulatedVxpDevice::add_vlp_feature(std::uint16_t id, std::uint8_t type,
                                                 std::uint8_t version, std::uint32_t value) {
    std::lock_guard lock(state_mutex_);
    const unsigned next = vlp_features_.empty() ? 0u : vlp_features_.rbegin()->first + 1u;
    if (next > 0xFF) {
        throw std::length_error("simulated VLP feature table is full");
    }
    const auto index = static_cast<std::uint8_t>(next);
    vlp_features_[index] = {index, id, type, version, value};
    return index;
}

// Pads with zeros or truncates to exactly six bytes.
void SimulatedVxpDevice::set_vlp_capabilities(Bytes capabilities) {
    std::lock_guard lock(state_mutex_);
    capabilities.resize(6, 0);
    vlp_capabilities_ = std::move(capabilities);
}

// Replaces any handler for the id, built-ins included; an empty function makes dispatch answer
// with the invalid-function error.
void SimulatedVxpDevice::set_handler(std::uint16_t feature_id, FeatureHandler handler) {
    std::lock_guard lock(state_mutex_);
    handlers_[feature_id] = std::move(handler);
}

void SimulatedVxpDevice::set_vlp_handler(std::uint16_t feature_id, FeatureHandler handler) {
    std::lock_guard lock(state_mutex_);
    vlp_handlers_[feature_id] = std::move(handler);
}

void SimulatedVxpDevice::set_short_replies(bool enabled) {
    std::lock_guard lock(state_mutex_);
    short_replies_ = enabled;
}

// ---- faults ----

SimulatedVxpDevice::Fault SimulatedVxpDevice::make_fault(Fault::Kind kind, int times,
                                                         const RequestFilter& filter) {
    Fault fault;
    fault.kind = kind;
    fault.remaining = times;
    fault.filter = filter;
    return fault;
}

// Counts of zero or less are ignored before locking; faults are kept in arming order, which is the
// order take_faults scans them.
void SimulatedVxpDevice::add_fault(Fault fault) {
    if (fault.remaining <= 0) {
        return;
    }
    std::lock_guard lock(state_mutex_);
    faults_.push_back(std::move(fault));
}

void SimulatedVxpDevice::inject_error(std::uint8_t code, int times, RequestFilter filter,
                                      Bytes extra) {
    Fault fault = make_fault(Fault::Kind::Error, times, filter);
    fault.code = code;
    fault.extra = std::move(extra);
    add_fault(std::move(fault));
}

// The busy byte is picked from the protocol at injection time, so switching protocol later keeps
// the byte chosen here; the extra bytes are passed only for Arbalest.
void SimulatedVxpDevice::inject_busy(int times, RequestFilter filter, Bytes arbalest_extra) {
    if (protocol() == Protocol::Arbalest) {
        inject_error(frames::arbalest::kBusy, times, filter, std::move(arbalest_extra));
    } else {
        inject_error(frames::vxp20::kBusy, times, filter);
    }
}

void SimulatedVxpDevice::inject_silence(int times, RequestFilter filter) {
    add_fault(make_fault(Fault::Kind::Silence, times, filter));
}

void SimulatedVxpDevice::inject_delay(std::chrono::milliseconds delay, int times,
                                      RequestFilter filter) {
    Fault fault = make_fault(Fault::Kind::Delay, times, filter);
    fault.delay = delay;
    add_fault(std::move(fault));
}

void SimulatedVxpDevice::inject_wrong_software_id(int times, RequestFilter filter) {
    add_fault(make_fault(Fault::Kind::WrongSoftwareId, times, filter));
}

// Negative counts add nothing; repeated calls accumulate.
void SimulatedVxpDevice::drop_fragment_acks(int times) {
    std::lock_guard lock(state_mutex_);
    dropped_acks_ += std::max(times, 0);
}

void SimulatedVxpDevice::clear_faults() {
    std::lock_guard lock(state_mutex_);
    faults_.clear();
    dropped_acks_ = 0;
}

// Sum of all remaining fault uses plus the pending dropped acknowledgements; zero means every
// armed fault has been consumed.
int SimulatedVxpDevice::pending_faults() const {
    std::lock_guard lock(state_mutex_);
    int total = dropped_acks_;
    for (const auto& f : faults_) {
        total += f.remaining;
    }
    return total;
}

SimulatedVxpDevice::AppliedFaults SimulatedVxpDevice::take_faults(const FeatureRequest& request) {
    // One fault of each kind per request; the earliest armed one wins. Error and
    // silence both replace the answer, so only the first of them applies.
    AppliedFaults applied;
    bool replaced = false;
    bool delayed = false;
    for (auto& f : faults_) {
        if (f.remaining <= 0 || !f.filter.matches(request)) {
            continue;
        }
        switch (f.kind) {
        case Fault::Kind::Error:
        case Fault::Kind::Silence:
            if (replaced) {
                continue;
            }
            replaced = true;
            if (f.kind == Fault::Kind::Silence) {
                applied.silence = true;
            } else {
                applied.error = true;
                applied.code = f.code;
                applied.extra = f.extra;
            }
            break;
        case Fault::Kind::Delay:
            if (delayed) {
                continue;
            }
            delayed = true;
            applied.delay = f.delay;
            break;
        case Fault::Kind::WrongSoftwareId:
            if (applied.wrong_software_id) {
                continue;
            }
            applied.wrong_software_id = true;
            break;
        }
        // Only a fault that applied loses a use; one skipped by the filter or by an earlier fault
        // of its group keeps its count. Example: an Error armed once and a Silence armed twice,
        // both matching, give the first request the error and leave the silence at two.
        --f.remaining;
    }
    // Used-up faults are removed after the loop, so the loop never erases while iterating.
    std::erase_if(faults_, [](const Fault& f) { return f.remaining <= 0; });
    return applied;
}

// ---- dispatch ----

std::uint16_t SimulatedVxpDevice::feature_id_at(std::uint8_t index, bool vlp) const {
    // Called with state_mutex_ held from the receive paths; the vlp flag selects which table the
    // index is looked up in.
    if (vlp) {
        const auto it = vlp_features_.find(index);
        return it == vlp_features_.end() ? kNoFeature : it->second.id;
    }
    const auto it = features_.find(index);
    return it == features_.end() ? kNoFeature : it->second.id;
}

// Only non-VLP requests under the Arbalest protocol get Arbalest codes; VLP requests always get
// the VXP 2.0 codes, whatever the protocol.
std::uint8_t SimulatedVxpDevice::error_byte_invalid_index(bool vlp) const {
    return !vlp && protocol_ == Protocol::Arbalest ? frames::arbalest::kInvalidFeature
                                                   : frames::vxp20::kInvalidFeatureIndex;
}

std::uint8_t SimulatedVxpDevice::error_byte_invalid_function(bool vlp) const {
    return !vlp && protocol_ == Protocol::Arbalest ? frames::arbalest::kInvalidFunctionId
                                                   : frames::vxp20::kInvalidFunctionId;
}

std::uint8_t SimulatedVxpDevice::error_byte_invalid_argument(bool vlp) const {
    return !vlp && protocol_ == Protocol::Arbalest ? frames::arbalest::kInvalidParam
                                                   : frames::vxp20::kInvalidArgument;
}

// Order of checks: an absent index gives invalid index, then a missing or empty handler gives
// invalid function, and otherwise the handler's reply is returned unchanged.
FeatureReply SimulatedVxpDevice::dispatch(const FeatureRequest& request) {
    if (request.feature_id == kNoFeature) {
        return FeatureReply::error(error_byte_invalid_index(request.vlp));
    }
    const auto& handlers = request.vlp ? vlp_handlers_ : handlers_;
    const auto it = handlers.find(request.feature_id);
    if (it == handlers.end() || !it->second) {
        return FeatureReply::error(error_byte_invalid_function(request.vlp));
    }
    return it->second(request);
}

// ---- traffic ----

std::vector<InputReport> SimulatedVxpDevice::receive(const Bytes& frame) {
    // A frame for another device index goes to the router, which runs after router_for has
    // released the lock; its reports are returned as they are, with no request record and no
    // faults applied.
    if (const auto router = router_for(frame)) {
        return router(frame);
    }
    // The frame is recorded before the empty check, so empty frames and frames with unknown report
    // ids appear in received_frames even though they get no answer.
    std::lock_guard lock(state_mutex_);
    frames_.push_back(frame);
    if (frame.empty()) {
        return {};
    }
    switch (frame[0]) {
    case frames::kShortReportId:
    case frames::kLongReportId:
        return receive_vxp(frame);
    case frames::kVlpShortReportId:
    case frames::kVlpLongReportId:
        return receive_vlp(frame);
    default:
        return {};
    }
}

std::vector<InputReport> SimulatedVxpDevice::receive_vxp(const Bytes& frame) {
    // A frame shorter than the header is recorded as a frame but never as a request.
    if (frame.size() < frames::kHeaderLength) {
        return {};
    }
    FeatureRequest request;
    request.report_id = frame[0];
    request.device_index = frame[1];
    request.feature_index = frame[2];
    request.feature_id = feature_id_at(frame[2], false);
    // Byte 3 splits into the function in the high nibble and the software id in the low nibble:
    // 0x1A gives function 1 and software id 10.
    request.function = static_cast<std::uint8_t>(frame[3] >> 4);
    request.software_id = static_cast<std::uint8_t>(frame[3] & 0x0F);
    request.params.assign(frame.begin() + frames::kHeaderLength, frame.end());
    // Recorded before faults are taken, so silenced and failed requests still count in
    // request_count.
    requests_.push_back(request);

    const AppliedFaults faults = take_faults(request);
    if (faults.silence) {
        return {};
    }
    // The reply reuses the request header; a wrong software id replaces only the low nibble, so
    // 0x1A with id 10 becomes 0x1B.
    Bytes header(frame.begin(), frame.begin() + frames::kHeaderLength);
    if (faults.wrong_software_id) {
        header[3] =
            static_cast<std::uint8_t>((header[3] & 0xF0) | other_software_id(request.software_id));
    }

    std::vector<InputReport> out;
    // Under Vxp10 every request that is not silenced gets the invalid-subid error: injected errors
    // are ignored and no handler runs.
    if (protocol_ == Protocol::Vxp10) {
        out.push_back({frames::make_vxp10_error_reply(header, frames::vxp10::kInvalidSubid)});
    } else if (faults.error) {
        out.push_back({frames::make_error_reply(header, faults.code, faults.extra)});
    } else {
        const FeatureReply reply = dispatch(request);
        switch (reply.kind()) {
        case FeatureReply::Kind::Payload:
            // A short reply is built only when short replies are enabled and the request itself
            // came on the short report id.
            out.push_back({frames::make_reply(
                header, reply.bytes(), short_replies_ && frame[0] == frames::kShortReportId)});
            break;
        case FeatureReply::Kind::DeviceError:
            out.push_back({frames::make_error_reply(header, reply.error_code())});
            break;
        case FeatureReply::Kind::Silence:
            break;
        }
        // Notifications follow the reply in order and are sent even when the handler answered with
        // an error or with silence.
        for (const auto& n : reply.notifications()) {
            out.push_back({frames::make_notification(request.feature_index, n.event, n.payload)});
        }
    }
    // The fault delay applies to every report of this answer, notifications included.
    for (auto& report : out) {
        report.due_after = faults.delay;
    }
    return out;
}

std::vector<InputReport> SimulatedVxpDevice::receive_vlp(const Bytes& frame) {
    // receive has already rejected empty frames, so frame[0] is readable here; the length is
    // looked up before the header length is checked.
    const auto length_it = vlp_lengths_.find(frame[0]);
    if (length_it == vlp_lengths_.end() || frame.size() < frames::kHeaderLength) {
        return {}; // the device has no such report, or the frame is cut
    }
    const std::size_t length = length_it->second;
    // The key packs report id, device index, feature index and the function/software byte, so
    // assemblies for different features or software ids stay apart: bytes 0x12, 0x01, 0x03, 0x1A
    // give 0x1201031A.
    const std::uint32_t key = (std::uint32_t{frame[0]} << 24) | (std::uint32_t{frame[1]} << 16) |
                              (std::uint32_t{frame[2]} << 8) | frame[3];

    FeatureRequest request;
    request.report_id = frame[0];
    request.device_index = frame[1];
    request.feature_index = frame[2];
    request.feature_id = feature_id_at(frame[2], true);
    request.function = static_cast<std::uint8_t>(frame[3] >> 4);
    request.software_id = static_cast<std::uint8_t>(frame[3] & 0x0F);
    request.vlp = true;

    std::vector<InputReport> out;
    if (frame.size() == frames::kHeaderLength) {
        // A bare header: a request without parameters and without a control byte.
        vlp_assemblies_.erase(key);
        answer_vlp(frame, 0, std::move(request), out);
        return out;
    }

    // The low nibble of the control byte is the sequence number; the first and last flags come
    // from the other bits, and the parameters start at byte 5.
    const std::uint8_t control = frame[4];
    const auto sequence = static_cast<std::uint8_t>(control & 0x0F);
    const Bytes chunk(frame.begin() + 5, frame.end());
    if (control & frames::kVlpFirst) {
        // A first fragment restarts the assembly, discarding any earlier partial one with the same
        // key.
        vlp_assemblies_[key] = {chunk, sequence};
    } else {
        const auto it = vlp_assemblies_.find(key);
        // The sequence must be one more than the last, modulo 16, so 0 follows 15.
        if (it == vlp_assemblies_.end() || sequence != ((it->second.last_sequence + 1) & 0x0F)) {
            return {}; // out of order or without a first fragment: dropped, as a device does
        }
        it->second.params.insert(it->second.params.end(), chunk.begin(), chunk.end());
        it->second.last_sequence = sequence;
    }

    // A fragment that is not the last is acknowledged with a frame built from the incoming one,
    // carrying the same sequence and no payload. A pending dropped ack uses up one count and sends
    // nothing, but the assembly is kept, so later fragments still join it.
    if (!(control & frames::kVlpLast)) {
        if (dropped_acks_ > 0) {
            --dropped_acks_;
            return {};
        }
        out.push_back({frames::make_vlp_frame(
            frame[0], frame, static_cast<std::uint8_t>(frames::kVlpAlways | sequence), {},
            length)});
        return out;
    }

    // A last fragment, including a single one flagged both first and last, completes the request;
    // the last fragment gets no separate acknowledgement, since the reply answers it.
    request.params = std::move(vlp_assemblies_[key].params);
    vlp_assemblies_.erase(key);
    answer_vlp(frame, sequence, std::move(request), out);
    return out;
}

void SimulatedVxpDevice::answer_vlp(const Bytes& frame, std::uint8_t sequence,
                                    FeatureRequest request, std::vector<InputReport>& out) {
    // at() cannot throw here, because receive_vlp has already found this report id. Only complete
    // requests are recorded, never single fragments.
    const std::size_t length = vlp_lengths_.at(frame[0]);
    requests_.push_back(request);
    const AppliedFaults faults = take_faults(request);
    if (faults.silence) {
        return;
    }
    Bytes header(frame.begin(), frame.begin() + frames::kHeaderLength);
    if (faults.wrong_software_id) {
        header[3] =
            static_cast<std::uint8_t>((header[3] & 0xF0) | other_software_id(request.software_id));
    }
    // Marks where this answer's reports begin, so the delay below touches only them.
    const std::size_t first = out.size();
    if (faults.error) {
        out.push_back({frames::make_vlp_error_reply(header, faults.code, length)});
    } else {
        const FeatureReply reply = dispatch(request);
        if (reply.kind() == FeatureReply::Kind::DeviceError) {
            out.push_back({frames::make_vlp_error_reply(header, reply.error_code(), length)});
        } else if (reply.kind() == FeatureReply::Kind::Payload) {
            // The answer to the last request fragment is the first reply fragment,
            // with the same sequence number; further fragments count on from there.
            const Bytes& payload = reply.bytes();
            const std::size_t step = frames::vlp_fragment_payload(length);
            // The fragment count rounds up and is at least one, so an empty payload still yields
            // one frame flagged both first and last. With a step of 16, a 40-byte payload gives
            // three fragments of 16, 16 and 8 bytes, numbered s, s+1 and s+2 modulo 16.
            const std::size_t count = std::max<std::size_t>(1, (payload.size() + step - 1) / step);
            for (std::size_t k = 0; k < count; ++k) {
                auto control =
                    static_cast<std::uint8_t>(frames::kVlpAlways | ((sequence + k) & 0x0F));
                if (k == 0) {
                    control |= frames::kVlpFirst;
                }
                if (k + 1 == count) {
                    control |= frames::kVlpLast;
                }
                // begin is clamped to the payload size, so an empty payload gives an empty chunk
                // rather than an out-of-range slice.
                const std::size_t begin = std::min(payload.size(), k * step);
                const std::size_t end = std::min(payload.size(), begin + step);
                const Bytes chunk(payload.begin() + static_cast<std::ptrdiff_t>(begin),
                                  payload.begin() + static_cast<std::ptrdiff_t>(end));
                out.push_back({frames::make_vlp_frame(frame[0], header, control, chunk, length)});
            }
        }
        for (const auto& n : reply.notifications()) {
            out.push_back({frames::make_vlp_notification(frame[0], request.feature_index, n.event,
                                                         n.payload, length)});
        }
    }
    for (std::size_t i = first; i < out.size(); ++i) {
        out[i].due_after = faults.delay;
    }
}

// ---- unsolicited reports ----

void SimulatedVxpDevice::queue_notification(std::uint8_t feature_index, std::uint8_t event,
                                            const Bytes& payload) {
    // The notification is built without the lock; queue_report stores it and then wakes the
    // listener.
    queue_report(frames::make_notification(feature_index, event, payload));
}

void SimulatedVxpDevice::queue_vlp_notification(std::uint8_t feature_index, std::uint8_t event,
                                                const Bytes& payload) {
    // Uses the lowest enabled VLP report id and its length; throws logic_error when VLP is not
    // enabled.
    Bytes report;
    {
        std::lock_guard lock(state_mutex_);
        if (vlp_lengths_.empty()) {
            throw std::logic_error("VLP notification on a simulated device without VLP");
        }
        const auto& [report_id, length] = *vlp_lengths_.begin();
        report = frames::make_vlp_notification(report_id, feature_index, event, payload, length);
    }
    queue_report(std::move(report));
}

void SimulatedVxpDevice::queue_foreign_reply(std::uint8_t feature_index, std::uint8_t function,
                                             std::uint8_t software_id, const Bytes& payload) {
    queue_report(frames::make_foreign_reply(feature_index, function, software_id, payload));
}

// The listener is called after the lock is released, so it may call take_unsolicited or other
// locking methods.
void SimulatedVxpDevice::queue_report(Bytes report, std::chrono::milliseconds due_after) {
    {
        std::lock_guard lock(state_mutex_);
        unsolicited_.push_back({std::move(report), due_after});
    }
    notify_listener();
}

std::vector<InputReport> SimulatedVxpDevice::take_unsolicited() {
    std::lock_guard lock(state_mutex_);
    // Hands over every queued report and leaves the queue empty.
    return std::exchange(unsolicited_, {});
}

void SimulatedVxpDevice::set_unsolicited_listener(std::function<void()> listener) {
    std::lock_guard lock(state_mutex_);
    listener_ = std::move(listener);
}

void SimulatedVxpDevice::set_device_router(
    std::function<std::vector<InputReport>(const Bytes&)> router) {
    std::lock_guard lock(state_mutex_);
    router_ = std::move(router);
}

std::function<std::vector<InputReport>(const Bytes&)>
SimulatedVxpDevice::router_for(const Bytes& frame) {
    std::lock_guard lock(state_mutex_);
    // No router, a frame too short to carry a device index, or a frame for the host device index
    // is handled locally. A routed frame is recorded here, under the lock, because receive returns
    // before reaching its own recording step.
    if (!router_ || frame.size() < 2 || frame[1] == frames::kHostDeviceIndex) {
        return {};
    }
    frames_.push_back(frame);
    return router_;
}

// The listener is copied under the lock and called outside it, so set_unsolicited_listener may run
// while a call is in progress.
void SimulatedVxpDevice::notify_listener() {
    std::function<void()> listener;
    {
        std::lock_guard lock(state_mutex_);
        listener = listener_;
    }
    if (listener) {
        listener();
    }
}

// ---- record ----

std::vector<Bytes> SimulatedVxpDevice::received_frames() const {
    std::lock_guard lock(state_mutex_);
    return frames_;
}

std::vector<FeatureRequest> SimulatedVxpDevice::received_requests() const {
    std::lock_guard lock(state_mutex_);
    return requests_;
}

std::size_t SimulatedVxpDevice::request_count(const RequestFilter& filter) const {
    std::lock_guard lock(state_mutex_);
    return static_cast<std::size_t>(
        std::count_if(requests_.begin(), requests_.end(),
                      [&](const FeatureRequest& r) { return filter.matches(r); }));
}

// Clears only the traffic record; armed faults, dropped acks and queued unsolicited reports are
// kept.
void SimulatedVxpDevice::clear_record() {
    std::lock_guard lock(state_mutex_);
    frames_.clear();
    requests_.clear();
}

} // namespace ffbtest
