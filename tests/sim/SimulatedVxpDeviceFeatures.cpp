// The discovery features of the simulated wheel: Root 0x0000, FeatureSet 0x0001 and
// FirmwareInfo 0x0003 on report ids 0x10/0x11, VLP Root 0x0102 and FeatureSet 0x0103
// on 0x13/0x14. They run under the device's lock (see SimulatedVxpDevice::dispatch).
#include "tests/sim/SimulatedVxpDevice.hpp"

#include "tests/sim/VxpFrames.hpp"

namespace ffbtest {

namespace {

// Bytes past the end of the request's parameters read as 0, as in a zero-padded HID report; a
// GetFeature carrying only 0x01 asks for id 0x0100.
std::uint8_t param(const FeatureRequest& request, std::size_t i) {
    return i < request.params.size() ? request.params[i] : 0;
}

// Big-endian, high byte first: 0x1234 goes out as 0x12, 0x34.
void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Two put16 calls, so 0x01020304 goes out as 01 02 03 04.
void put32(Bytes& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v >> 16));
    put16(out, static_cast<std::uint16_t>(v));
}

// Nine bytes: index, id (2), type, version, value (4). vlp_feature_set function 2 announces this
// stride of 9.
Bytes vlp_record(const VlpFeatureEntry& f) {
    Bytes out{f.index};
    put16(out, f.id);
    out.push_back(f.type);
    out.push_back(f.version);
    put32(out, f.value);
    return out;
}

} // namespace

// Only functions 0 and 1 exist; any other function gets this protocol's invalid-function byte.
FeatureReply SimulatedVxpDevice::root(const FeatureRequest& request) {
    switch (request.function) {
    // The scan runs in index order and stops at the first entry with the id. An unknown id gets
    // index 0; the root holds index 0, so 0 can also mean absent.
    case 0: { // GetFeature: index, type, version; index 0 when the device lacks the id
        const auto id = static_cast<std::uint16_t>((param(request, 0) << 8) | param(request, 1));
        for (const auto& [index, f] : features_) {
            if (f.id == id) {
                return FeatureReply::payload({index, f.type, f.version});
            }
        }
        return FeatureReply::payload({0, 0, 0});
    }
    // Bytes 0 and 1 come from set_protocol_version (4.2 by default). Byte 2 returns the request's
    // parameter 2 so the host can match its ping.
    case 1: // protocol version, echoing the ping byte
        return FeatureReply::payload({version_major_, version_minor_, param(request, 2)});
    default:
        return FeatureReply::error(error_byte_invalid_function(false));
    }
}

FeatureReply SimulatedVxpDevice::feature_set(const FeatureRequest& request) {
    // The map is sorted, so rbegin is the highest index. An empty table counts as 0. The count
    // comes from the highest index, not the number of entries: with indexes 0, 1, 2, 5, VXP 2.0
    // reports 5 and Arbalest 6.
    const unsigned highest = features_.empty() ? 0u : features_.rbegin()->first;
    switch (request.function) {
    case 0: // VXP 2.0 counts the features after the root, Arbalest counts the root too
        return FeatureReply::payload(
            {static_cast<std::uint8_t>(protocol_ == Protocol::Arbalest ? highest + 1 : highest)});
    case 1: {
        const std::uint8_t index = param(request, 0);
        const auto it = features_.find(index);
        // An index that is not in the table gets Arbalest's invalid-param byte (5) or VXP 2.0's
        // out-of-range byte (3).
        if (it == features_.end()) {
            return FeatureReply::error(protocol_ == Protocol::Arbalest
                                           ? frames::arbalest::kInvalidParam
                                           : frames::vxp20::kOutOfRange);
        }
        // VXP 2.0 answers exactly one index with four bytes: id, type and version.
        if (protocol_ != Protocol::Arbalest) {
            Bytes out;
            put16(out, it->second.id);
            out.push_back(it->second.type);
            out.push_back(it->second.version);
            return FeatureReply::payload(out);
        }
        // Arbalest: a count and consecutive entries from the requested index on.
        Bytes out{0};
        // The run ends at arbalest_entries_, at the table's end or at a gap. With 3 entries per
        // reply and indexes 1, 2, 4, a request for 1 lists 1 and 2, so the count is 2 and the
        // reply has 9 bytes.
        for (auto e = it; e != features_.end() && out[0] < arbalest_entries_; ++e) {
            if (e->first != index + out[0]) {
                break; // a gap ends the run of consecutive indexes
            }
            put16(out, e->second.id);
            out.push_back(e->second.type);
            out.push_back(e->second.version);
            ++out[0];
        }
        return FeatureReply::payload(out);
    }
    default:
        return FeatureReply::error(error_byte_invalid_function(false));
    }
}

FeatureReply SimulatedVxpDevice::firmware_info(const FeatureRequest& request) {
    switch (request.function) {
    case 0: {
        // Fourteen bytes: entity count, unit id (4), four model ids (2 each), extended model id.
        Bytes out{static_cast<std::uint8_t>(firmware_.entities.size())};
        put32(out, firmware_.unit_id);
        put16(out, firmware_.model_id_high);
        put16(out, firmware_.model_id1);
        put16(out, firmware_.model_id2);
        put16(out, firmware_.model_id3);
        out.push_back(firmware_.extended_model_id);
        return FeatureReply::payload(out);
    }
    case 1: {
        // The entity index is parameter 0. Anything at or past the entity count gets invalid
        // argument.
        const std::uint8_t entity = param(request, 0);
        if (entity >= firmware_.entities.size()) {
            return FeatureReply::error(error_byte_invalid_argument(false));
        }
        const FirmwareEntity& e = firmware_.entities[entity];
        // Sixteen bytes, a full long payload: type, a three-character name cut or zero-padded,
        // version, build, flags and seven extra bytes.
        Bytes out{e.type};
        for (std::size_t i = 0; i < 3; ++i) {
            out.push_back(i < e.name.size() ? static_cast<std::uint8_t>(e.name[i]) : 0);
        }
        put16(out, e.version);
        put16(out, e.build);
        out.push_back(e.flags);
        for (std::size_t i = 0; i < 7; ++i) {
            out.push_back(i < e.extra.size() ? e.extra[i] : 0);
        }
        return FeatureReply::payload(out);
    }
    case 2:
        // Without a serial number, function 2 answers like an unknown function. Otherwise the
        // serial is cut or zero-padded to 12 bytes.
        if (!firmware_.serial_number) {
            return FeatureReply::error(error_byte_invalid_function(false));
        } else {
            Bytes serial = *firmware_.serial_number;
            serial.resize(12, 0);
            return FeatureReply::payload(serial);
        }
    default:
        return FeatureReply::error(error_byte_invalid_function(false));
    }
}

FeatureReply SimulatedVxpDevice::vlp_root(const FeatureRequest& request) {
    switch (request.function) {
    // Nine bytes: id echoed (2), index, type, version, value (4). An absent id gets the id
    // followed by seven zeros.
    case 0: { // GetFeature: id echoed, index (0: absent), type, version, value
        const auto id = static_cast<std::uint16_t>((param(request, 0) << 8) | param(request, 1));
        for (const auto& [index, f] : vlp_features_) {
            if (f.id == id) {
                Bytes out;
                put16(out, f.id);
                out.push_back(index);
                out.push_back(f.type);
                out.push_back(f.version);
                put32(out, f.value);
                return FeatureReply::payload(out);
            }
        }
        Bytes out;
        put16(out, id);
        out.resize(9, 0);
        return FeatureReply::payload(out);
    }
    case 1:
        return FeatureReply::payload(vlp_capabilities_);
    // Returns the parameters unchanged, so a reassembled multi-fragment transfer comes back at
    // full length.
    case 2: // Echo
        return FeatureReply::payload(request.params);
    default:
        // This feature uses the VXP 2.0 invalid-function byte (7).
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

FeatureReply SimulatedVxpDevice::vlp_feature_set(const FeatureRequest& request) {
    // The count is the highest index, as in feature_set, with no Arbalest variant.
    const unsigned highest = vlp_features_.empty() ? 0u : vlp_features_.rbegin()->first;
    switch (request.function) {
    case 0:
        return FeatureReply::payload({static_cast<std::uint8_t>(highest)});
    case 1: {
        // An index that is not in the table gets out of range (3).
        const auto it = vlp_features_.find(param(request, 0));
        if (it == vlp_features_.end()) {
            return FeatureReply::error(frames::vxp20::kOutOfRange);
        }
        return FeatureReply::payload(vlp_record(it->second));
    }
    case 2: { // every feature after the root: count, stride 9, records
        // The reply starts with the count and the stride 9, and the root at index 0 is skipped.
        // Entries at 0, 1 and 2 give count 2 and 2 + 18 = 20 bytes.
        Bytes out{0, 9};
        for (const auto& [index, f] : vlp_features_) {
            if (index == 0) {
                continue;
            }
            const Bytes record = vlp_record(f);
            out.insert(out.end(), record.begin(), record.end());
            ++out[0];
        }
        return FeatureReply::payload(out);
    }
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

} // namespace ffbtest
