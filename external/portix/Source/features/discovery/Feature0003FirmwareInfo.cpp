/*
 * Implements the firmware info feature: the entity count record (count, unit id, model words),
 * per-entity firmware records, the serial number, and the texts and model ids built from them.
 * Synchronous calls return bool and fill out-pointers, either by waiting on the future form or
 * through kit::request. Asynchronous calls chain futures with via, with_weakref and then, and each
 * continuation that needs the feature gets it back through lock_feature. Searches walk entity
 * indexes upward from 0: the synchronous loops stop after index 255, while FindEntity recurses
 * through SearchStep one request at a time. A feature of version 0 is read at entity 0 only.
 */
#include "features/discovery/Feature0003FirmwareInfo.hpp"

#include <utility>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "core/immediate_executor.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetEntityCount = 0;
constexpr int kGetFwInfo = 1;
constexpr int kGetDeviceSerialNumber = 2;
// These are the payload lengths the synchronous requests pass to kit::request as min_length. The
// serial length is also the number of bytes copied into raw.
constexpr std::size_t kFwInfoLength = 16;
constexpr std::size_t kSerialLength = 12;

// The feature behind a weak reference, for steps that run after the caller
// let go of it.
std::shared_ptr<Feature0003FirmwareInfo> lock_feature(const std::weak_ptr<Feature>& weak) {
    // weak.lock yields null once the feature is destroyed, and the cast yields null for a feature
    // of another class; either case ends the chain with capture_expired.
    auto feature = std::dynamic_pointer_cast<Feature0003FirmwareInfo>(weak.lock());
    if (!feature) {
        throw executor_error(executor_errc::capture_expired);
    }
    return feature;
}

} // namespace

future<IFeature0003FirmwareInfo::GetEntityCountResponse>
Feature0003FirmwareInfo::GetEntityCount(int cacheMode) {
    // The product id is read now and captured by value because the decoder runs later; with no
    // device it stays 0.
    int product_id = 0;
    if (auto dev = device()) {
        product_id = dev->product_id();
    }
    return kit::request_async(*this, {.function = kGetEntityCount, .cache_mode = cacheMode}, "",
                              [product_id](const std::vector<Byte>& p) {
                                  return DecodeEntityCountResponse(p, product_id);
                              });
}

bool Feature0003FirmwareInfo::GetEntityCount(std::uint32_t* entityCount, std::uint32_t* unitId,
                                             std::uint32_t* modelIdHigh, std::uint32_t* modelId1,
                                             std::uint32_t* modelId2, std::uint32_t* modelId3,
                                             std::uint32_t* extendedModelId, int cacheMode) {
    GetEntityCountResponse r;
    // On failure the out-pointers are left as they were.
    if (!wait_into(GetEntityCount(cacheMode), r)) {
        return false;
    }
    kit::output(entityCount, r.entityCount);
    kit::output(unitId, r.unitId);
    kit::output(modelIdHigh, r.modelIdHigh);
    kit::output(modelId1, r.modelId1);
    kit::output(modelId2, r.modelId2);
    kit::output(modelId3, r.modelId3);
    kit::output(extendedModelId, r.extendedModelId);
    return true;
}

future<IFeature0003FirmwareInfo::GetFwInfoResponse>
Feature0003FirmwareInfo::GetFwInfo(std::uint8_t entity, int cacheMode) {
    return kit::request_async(
        *this, {.function = kGetFwInfo, .params = {entity}, .cache_mode = cacheMode}, "",
        [entity](const std::vector<Byte>& p) { return DecodeFwInfoResponse(p, entity); });
}

bool Feature0003FirmwareInfo::GetFwInfo(std::uint8_t entity, int* type, std::string* name,
                                        std::uint16_t* version, std::uint16_t* build, int* flags,
                                        std::vector<Byte>* extra, int cacheMode) {
    // This form does not use the future decoder; it decodes the payload itself with DecodeFwInfo.
    const auto p = kit::request(*this, {.function = kGetFwInfo,
                                        .params = {entity},
                                        .cache_mode = cacheMode,
                                        .min_length = kFwInfoLength});
    if (!p) {
        return false;
    }
    DecodeFwInfo(*p, type, name, version, build, flags, extra);
    return true;
}

bool Feature0003FirmwareInfo::GetFwInfo(std::uint8_t entity, int* type, std::string* name,
                                        std::string* versionText, std::string* buildText,
                                        int* flags, std::vector<Byte>* extra, int cacheMode) {
    std::uint16_t version = 0;
    std::uint16_t build = 0;
    // Reads the numeric words through the other overload, then renders each with format_hex_padded
    // at width 4; text is produced only after a successful read.
    if (!GetFwInfo(entity, type, name, &version, &build, flags, extra, cacheMode)) {
        return false;
    }
    if (versionText) {
        *versionText = format_hex_padded(version, 4);
    }
    if (buildText) {
        *buildText = format_hex_padded(build, 4);
    }
    return true;
}

future<IFeature0003FirmwareInfo::GetDeviceSerialNumberResponse>
Feature0003FirmwareInfo::GetDeviceSerialNumber(int cacheMode) {
    auto reply = send_async(kGetDeviceSerialNumber, {}, cacheMode, RequestCheck{}, {}, 0, 0);
    // The continuation runs on the immediate executor rather than on the job queue.
    reply.via(immediate_executor());
    return reply.then(
        [](future<std::vector<Byte>> done) {
            std::vector<Byte> p;
            try {
                p = done.get();
            } catch (const PortixExceptionVxp20InvalidFunctionId&) {
                // Devices without a serial number: the bare code, no details.
                throw PortixExceptionVxp20InvalidFunctionId();
            }
            return DecodeSerialNumberResponse(p);
        },
        "");
}

bool Feature0003FirmwareInfo::GetDeviceSerialNumber(std::string* text, std::vector<Byte>* raw,
                                                    int cacheMode) {
    const auto p = kit::request(
        *this,
        {.function = kGetDeviceSerialNumber, .cache_mode = cacheMode, .min_length = kSerialLength});
    if (!p) {
        return false;
    }
    kit::output(text, SerialText(*p));
    if (raw) {
        // Bytes are appended to whatever raw already holds, so a raw of 2 bytes ends up with 14.
        raw->insert(raw->end(), p->begin(),
                    p->begin() + static_cast<std::ptrdiff_t>(kSerialLength));
    }
    return true;
}

future<IFeature0003FirmwareInfo::GetFwInfoResponse>
Feature0003FirmwareInfo::SearchStep(std::weak_ptr<Feature> weak, EntityPredicate predicate,
                                    int cacheMode, unsigned count, unsigned index) {
    // Each step locks the feature again, so a feature released mid-search fails the chain with
    // capture_expired.
    auto feature = lock_feature(weak);
    auto reply = feature->GetFwInfo(static_cast<std::uint8_t>(index), cacheMode);
    reply.via(feature->job_queue());
    reply.with_weakref(weak);
    const char* name = index == 0 ? "recursive loop to find matching FW entity"
                                  : "recursive loop to find a matching FW entity";
    return reply.then(
        [weak, predicate, cacheMode, count,
         index](future<GetFwInfoResponse> done) -> future<GetFwInfoResponse> {
            // get rethrows a failed read, so one unreadable entity ends the search instead of
            // being skipped.
            auto record = done.get();
            if (predicate(record)) {
                return make_ready_future(std::move(record));
            }
            // Example: count 3 tries indexes 0, 1 and 2; if index 2 does not match either, the
            // search fails with PortixExceptionFailure.
            if (index + 1 >= count) {
                throw PortixExceptionFailure();
            }
            // The next index is requested only after this one is decoded, so the requests of one
            // search never overlap.
            return SearchStep(weak, predicate, cacheMode, count, index + 1);
        },
        name);
}

future<IFeature0003FirmwareInfo::GetFwInfoResponse>
Feature0003FirmwareInfo::FindEntity(EntityPredicate predicate, int cacheMode, unsigned count) {
    // Only a weak reference goes into the chain, so pending steps do not keep the feature alive.
    std::weak_ptr<Feature> weak = Feature::shared_from_this();
    future<unsigned> counted = make_ready_future(count);
    // A known count skips the entity count request; 0 means the count must be read first.
    if (count == 0) {
        auto entities = GetEntityCount(cacheMode);
        entities.via(job_queue());
        counted = entities.then(
            [](future<GetEntityCountResponse> done) { return done.get().entityCount; }, "");
    }
    counted.via(immediate_executor());
    counted.with_weakref(weak);
    return counted.then(
        [weak, predicate, cacheMode](future<unsigned> done) -> future<GetFwInfoResponse> {
            const unsigned n = done.get();
            // A device reporting no entities leaves nothing to search, so the result is a failure.
            if (n == 0) {
                throw PortixExceptionFailure();
            }
            return SearchStep(weak, predicate, cacheMode, n, 0);
        },
        "find matching fw entity");
}

future<IFeature0003FirmwareInfo::GetFwInfoStringResponse>
Feature0003FirmwareInfo::GetFwInfoString() {
    auto self = Feature::shared_from_this();
    std::weak_ptr<Feature> weak = self;
    // Version 0 reads entity 0 only and appends no unit id. Later versions look for the active
    // entity and append the unit id.
    if (version() == 0) {
        auto info = GetFwInfo(0, 1);
        info.via(immediate_executor());
        info.with_weakref(weak);
        return info.then(
            [weak](future<GetFwInfoResponse> done) {
                const auto record = done.get();
                auto feature = lock_feature(weak);
                return GetFwInfoStringResponse{FwInfoText(record, false, 0),
                                               feature->feature_index(), feature->version(),
                                               record.entityIndex};
            },
            "format fwinfo into string");
    }
    // Cache mode 1 is used for the count and, through FindEntity, for every entity read.
    auto entities = GetEntityCount(1);
    entities.via(job_queue());
    entities.with_weakref(weak);
    return entities.then(
        [weak](future<GetEntityCountResponse> done) -> future<GetFwInfoStringResponse> {
            const auto counted = done.get();
            auto feature = lock_feature(weak);
            // If the record reports 0 entities, FindEntity reads the count once more and fails if
            // it is still 0.
            auto found =
                feature->FindEntity([](const GetFwInfoResponse& record) { return record.active; },
                                    1, counted.entityCount);
            found.via(feature->job_queue());
            found.with_weakref(weak);
            // The unit id is copied out of the count record for the last step.
            const std::uint32_t unit_id = counted.unitId;
            return found.then(
                [weak, unit_id](future<GetFwInfoResponse> search) {
                    const auto record = search.get();
                    auto owner = lock_feature(weak);
                    return GetFwInfoStringResponse{FwInfoText(record, true, unit_id),
                                                   owner->feature_index(), owner->version(),
                                                   record.entityIndex};
                },
                "");
        },
        "");
}

std::string Feature0003FirmwareInfo::GetFwInfoString(int* featureIndex, int* featureVersion,
                                                     std::uint32_t* entityIndex) {
    // The index and version are filled before any request, so they are set even when the call then
    // returns an empty string.
    if (featureIndex) {
        *featureIndex = feature_index();
    }
    if (featureVersion) {
        *featureVersion = version();
    }
    int type = 0;
    std::string name;
    std::string version_text;
    std::string build_text;
    int flags = 0;
    std::vector<Byte>* no_extra = nullptr;
    // The text is the type in decimal followed by the name, version text and build text, with no
    // separators. It uses whatever the last successful GetFwInfo left in these variables.
    auto text_of = [&] { return std::to_string(type) + name + version_text + build_text; };
    if (version() == 0) {
        if (!GetFwInfo(0, &type, &name, &version_text, &build_text, &flags, no_extra, 1)) {
            return {};
        }
        if (entityIndex) {
            *entityIndex = 0;
        }
        return text_of();
    }
    std::uint32_t count = 0;
    std::uint32_t unit_id = 0;
    if (!GetEntityCount(&count, &unit_id, nullptr, nullptr, nullptr, nullptr, nullptr, 1)) {
        return {};
    }
    // The unit id is rendered by format_hex_padded at width 8 and appended to every text from a
    // feature of a later version.
    const std::string unit_text = format_hex_padded(unit_id, 8);
    // Entity indexes are a byte, so the loop stops after index 255 even if count is larger.
    for (std::uint32_t e = 0; e < count && e <= 0xFF; ++e) {
        if (!GetFwInfo(static_cast<std::uint8_t>(e), &type, &name, &version_text, &build_text,
                       &flags, no_extra, 1)) {
            // Here an unreadable entity is skipped; ReadEntitiesUntil and FindFwInfoByType stop
            // instead.
            continue;
        }
        // Bit 0 of flags marks the active entity, and the first such entity wins.
        if ((flags & 0x01) != 0) {
            if (entityIndex) {
                *entityIndex = e;
            }
            return text_of() + unit_text;
        }
    }
    // No active entity: fall back to entity 0.
    if (!GetFwInfo(0, &type, &name, &version_text, &build_text, &flags, no_extra, 1)) {
        return {};
    }
    if (entityIndex) {
        *entityIndex = 0;
    }
    return text_of() + unit_text;
}

bool Feature0003FirmwareInfo::ReadEntitiesUntil(int cacheMode, const EntityVisitor& accept) {
    std::uint32_t count = 0;
    // The count is always read with cache mode 1, whatever cacheMode the entity reads use.
    if (!GetEntityCount(&count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1)) {
        return false;
    }
    for (std::uint32_t e = 0; e < count && e <= 0xFF; ++e) {
        int type = 0;
        std::string name;
        std::uint16_t version = 0;
        std::uint16_t build = 0;
        int flags = 0;
        if (!GetFwInfo(static_cast<std::uint8_t>(e), &type, &name, &version, &build, &flags,
                       nullptr, cacheMode)) {
            return false;
        }
        // accept sees each entity in index order, and the walk ends on the first true.
        if (accept(type, name, version, build, flags)) {
            return true;
        }
    }
    return false;
}

bool Feature0003FirmwareInfo::GetMainFwFormattedVersion(int /*ignored*/, std::string* text,
                                                        std::uint16_t* build,
                                                        std::uint16_t* version, int* flags) {
    if (!text) {
        return false;
    }
    // text is overwritten for each main firmware entity, even one whose formatted text turns out
    // empty. The numeric outputs are written only for the accepted entity.
    return ReadEntitiesUntil(1, [&](int type, const std::string& name, std::uint16_t entity_version,
                                    std::uint16_t entity_build, int entity_flags) {
        if (!IsMainFirmware(type, name)) {
            return false;
        }
        text->clear();
        *text = FormatFwVersion(name, &entity_version, &entity_build);
        // An empty formatted version rejects the entity, so the scan moves on to the next one.
        if (text->empty()) {
            return false;
        }
        if (build) {
            *build = entity_build;
        }
        if (version) {
            *version = entity_version;
        }
        if (flags) {
            *flags = entity_flags;
        }
        return true;
    });
}

bool Feature0003FirmwareInfo::GetFwFormattedVersion(std::string* text, int type) {
    if (!text) {
        return false;
    }
    // Unlike the main firmware lookup, entities here are read with cache mode 0.
    return ReadEntitiesUntil(0, [&](int entity_type, const std::string& name, std::uint16_t version,
                                    std::uint16_t build, int /*flags*/) {
        if (entity_type != type) {
            return false;
        }
        *text = FormatFwVersion(name, &version, &build);
        return !text->empty();
    });
}

future<IFeature0003FirmwareInfo::GetFwFormattedVersionResponse>
Feature0003FirmwareInfo::GetFwFormattedVersion() {
    auto self = Feature::shared_from_this();
    // The main firmware is the first entity of type 0; a count of 0 makes FindEntity read the
    // entity count itself.
    auto found = FindEntity([](const GetFwInfoResponse& record) { return record.type == 0; }, 1, 0);
    found.via(job_queue());
    found.with_weakref(std::weak_ptr<Feature>(self));
    return found.then(
        [](future<GetFwInfoResponse> done) {
            const auto record = done.get();
            return GetFwFormattedVersionResponse{
                FormattedVersionText(record.name, record.version, record.build)};
        },
        "find main FW entity");
}

// A nonzero high word yields 0 without touching the device; only a zero high word needs the
// device's product id.
bool Feature0003FirmwareInfo::FallbackProductId(std::uint32_t modelIdHigh, int* productId) {
    *productId = 0;
    if (modelIdHigh != 0) {
        return true;
    }
    auto dev = device();
    if (!dev) {
        return false;
    }
    *productId = dev->product_id();
    return true;
}

// Shared by GetModelId and GetFullModelId: build receives the decoded record and the fallback
// product id.
template <class Response>
future<Response> Feature0003FirmwareInfo::BuildFromModelRecord(
    Response (*build)(const GetEntityCountResponse&, int)) {
    std::weak_ptr<Feature> weak = Feature::shared_from_this();
    auto entities = GetEntityCount(1);
    entities.via(job_queue());
    entities.with_weakref(weak);
    return entities.then(
        [weak, build](future<GetEntityCountResponse> done) {
            const auto record = done.get();
            int product_id = 0;
            // Only a record without a high model word needs the feature and its device.
            if (record.modelIdHigh == 0 &&
                !lock_feature(weak)->FallbackProductId(record.modelIdHigh, &product_id)) {
                // FallbackProductId returned false, so the future fails with the last recorded
                // error.
                std::rethrow_exception(last_error_exception_ptr());
            }
            return build(record, product_id);
        },
        "build model id");
}

bool Feature0003FirmwareInfo::GetModelId(std::uint32_t* modelId) {
    GetEntityCountResponse record;
    // Only the high word and the first model word are read; the rest of the local record stays as
    // default-constructed.
    if (!GetEntityCount(nullptr, nullptr, &record.modelIdHigh, &record.modelId1, nullptr, nullptr,
                        nullptr, 1)) {
        return false;
    }
    // A null modelId still reports success once the record has been read.
    if (!modelId) {
        return true;
    }
    int product_id = 0;
    if (!FallbackProductId(record.modelIdHigh, &product_id)) {
        return false;
    }
    *modelId = ModelIdOf(record, product_id);
    return true;
}

future<IFeature0003FirmwareInfo::GetModelIdResponse> Feature0003FirmwareInfo::GetModelId() {
    return BuildFromModelRecord<GetModelIdResponse>(
        [](const GetEntityCountResponse& record, int product_id) {
            return GetModelIdResponse{ModelIdOf(record, product_id)};
        });
}

bool Feature0003FirmwareInfo::GetFullModelId(std::uint64_t* fullModelId) {
    GetEntityCountResponse record;
    if (!GetEntityCount(nullptr, nullptr, &record.modelIdHigh, &record.modelId1, &record.modelId2,
                        &record.modelId3, nullptr, 1)) {
        return false;
    }
    if (!fullModelId) {
        return true;
    }
    int product_id = 0;
    if (!FallbackProductId(record.modelIdHigh, &product_id)) {
        return false;
    }
    const auto words = FullModelIdOf(record, product_id);
    *fullModelId = std::uint64_t{words.modelId1} | (std::uint64_t{words.modelId2} << 16) |
                   (std::uint64_t{words.modelId3} << 32) | (std::uint64_t{words.modelIdHigh} << 48);
    return true;
}

future<IFeature0003FirmwareInfo::GetFullModelIdResponse> Feature0003FirmwareInfo::GetFullModelId() {
    return BuildFromModelRecord<GetFullModelIdResponse>(&FullModelIdOf);
}

bool Feature0003FirmwareInfo::GetExtendedModelId(std::uint32_t* extendedModelId, int cacheMode) {
    // Reads the whole count record but hands back only the extended model id.
    return GetEntityCount(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, extendedModelId,
                          cacheMode);
}

future<IFeature0003FirmwareInfo::GetExtendedModelIdResponse>
Feature0003FirmwareInfo::GetExtendedModelId() {
    std::weak_ptr<Feature> weak = Feature::shared_from_this();
    auto entities = GetEntityCount(1);
    entities.via(job_queue());
    entities.with_weakref(weak);
    return entities.then(
        [](future<GetEntityCountResponse> done) {
            return GetExtendedModelIdResponse{done.get().extendedModelId};
        },
        "extract extended model id");
}

std::string Feature0003FirmwareInfo::FormatFwVersion(const std::string& name,
                                                     std::uint16_t* version, std::uint16_t* build) {
    // A null pointer counts as the word 0 rather than crashing.
    std::uint16_t version_word = version ? *version : 0;
    std::uint16_t build_word = build ? *build : 0;
    // The normalised words are written back, so the caller's variables change too.
    version_word = NormaliseBcd(version_word);
    build_word = NormaliseBcd(build_word);
    if (version) {
        *version = version_word;
    }
    if (build) {
        *build = build_word;
    }
    return FormattedVersionText(name, version_word, build_word);
}

bool Feature0003FirmwareInfo::FindFwInfoByType(int type, std::string* name, std::uint16_t* version,
                                               std::uint16_t* build, int* flags,
                                               std::vector<Byte>* extra) {
    std::uint32_t count = 0;
    if (!GetEntityCount(&count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1)) {
        return false;
    }
    for (std::uint32_t e = 0; e < count && e <= 0xFF; ++e) {
        int entity_type = 0;
        // Each entity read overwrites name, version, build, flags and extra, so with no match they
        // hold the last entity's values.
        if (!GetFwInfo(static_cast<std::uint8_t>(e), &entity_type, name, version, build, flags,
                       extra, 1)) {
            // A failed read ends the search with false.
            return false;
        }
        if (entity_type == type) {
            return true;
        }
    }
    return false;
}

} // namespace portix
