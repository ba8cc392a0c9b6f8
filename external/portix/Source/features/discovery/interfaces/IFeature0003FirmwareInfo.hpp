/*
 * Declares the firmware-info interface: record structs filled from replies, static decoders usable
 * without a feature object, and pure virtual calls. Most calls come in two forms, a blocking one
 * that returns bool and fills out-pointers, and a future one that returns a record. The record
 * layouts follow the decoders in the records source: a 14-byte entity-count reply and a 16-byte
 * entity record.
 */
#pragma once

// FirmwareInfo 0x0003 of VXP 2.0: the firmware entities a device runs, its
// unit and model ids and its serial number.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"

namespace portix {

class IFeature0003FirmwareInfo {
public:
    // DecodeEntityCountResponse fills this from bytes 0, 1..4, 5..6, 7..8, 9..10, 11..12 and 13.
    // The unitId is 0 for product ids that unit_id_excepted accepts.
    struct GetEntityCountResponse {
        std::uint32_t entityCount = 0;
        std::uint32_t unitId = 0;
        // Zero means no model id was reported; ModelIdOf and FullModelIdOf then fall back to the
        // product id.
        std::uint32_t modelIdHigh = 0;
        std::uint32_t modelId1 = 0;
        std::uint32_t modelId2 = 0;
        std::uint32_t modelId3 = 0;
        std::uint32_t extendedModelId = 0;
    };

    // One firmware entity as DecodeFwInfoResponse decodes it from the first 16 payload bytes.
    struct GetFwInfoResponse {
        // The entity index that was requested, copied in rather than read from the reply.
        std::int32_t entityIndex = 0;
        // The low nibble of record byte 0, so the value is 0..15.
        std::int32_t type = 0;
        // Always three characters, with non-printable bytes shown as spaces.
        std::string name;
        std::uint16_t version = 0;
        std::uint16_t build = 0;
        // Four-character hex forms of the raw version and build, without BCD normalising.
        std::string versionText;
        std::string buildText;
        // Bit 0 of the flags byte (record byte 8).
        bool active = false;
        // Record bytes 9..15.
        std::vector<Byte> extra;
    };

    struct GetFwInfoStringResponse {
        std::string text;
        std::int32_t featureIndex = 0;
        std::int32_t featureVersion = 0;
        std::int32_t entityIndex = 0;
    };

    struct GetFwFormattedVersionResponse {
        std::string text;
    };

    struct GetModelIdResponse {
        std::uint32_t modelId = 0;
    };

    // FullModelIdOf fills this: the reported parts when modelIdHigh is non-zero, otherwise the
    // product id split across modelId1 (low half) and modelId2 (high half).
    struct GetFullModelIdResponse {
        std::uint16_t modelId1 = 0;
        std::uint16_t modelId2 = 0;
        std::uint16_t modelId3 = 0;
        std::uint16_t modelIdHigh = 0;
    };

    struct GetExtendedModelIdResponse {
        std::uint32_t extendedModelId = 0;
    };

    // The text is empty when none of the first 12 bytes is printable; otherwise it is 12
    // characters with non-printable bytes as spaces. The raw field holds the first 12 bytes.
    struct GetDeviceSerialNumberResponse {
        std::string text;
        std::vector<Byte> raw;
    };

    // Stateless helpers over raw reply payloads, for the device core's direct
    // firmware query, which reads the records without a feature object. Bytes
    // beyond a short payload read as 0.
    static void DecodeEntityCount(const std::vector<Byte>& payload, std::uint32_t* entityCount,
                                  std::uint32_t* unitId);
    // Empty with last error NotActive when activeOnly and the entity is not active.
    static std::string FormatFwInfo(const std::vector<Byte>& payload, bool activeOnly,
                                    bool appendUnitId, std::uint32_t unitId);

    virtual ~IFeature0003FirmwareInfo() = default;
    virtual bool GetEntityCount(std::uint32_t* entityCount, std::uint32_t* unitId,
                                std::uint32_t* modelIdHigh, std::uint32_t* modelId1,
                                std::uint32_t* modelId2, std::uint32_t* modelId3,
                                std::uint32_t* extendedModelId, int cacheMode) = 0;
    virtual future<GetEntityCountResponse> GetEntityCount(int cacheMode) = 0;
    virtual bool GetFwInfo(std::uint8_t entity, int* type, std::string* name,
                           std::string* versionText, std::string* buildText, int* flags,
                           std::vector<Byte>* extra, int cacheMode) = 0;
    // Same query as the overload above, but version and build come back as numbers instead of hex
    // text.
    virtual bool GetFwInfo(std::uint8_t entity, int* type, std::string* name,
                           std::uint16_t* version, std::uint16_t* build, int* flags,
                           std::vector<Byte>* extra, int cacheMode) = 0;
    virtual future<GetFwInfoResponse> GetFwInfo(std::uint8_t entity, int cacheMode) = 0;
    virtual std::string GetFwInfoString(int* featureIndex, int* featureVersion,
                                        std::uint32_t* entityIndex) = 0;
    virtual future<GetFwInfoStringResponse> GetFwInfoString() = 0;
    virtual bool GetMainFwFormattedVersion(int ignored, std::string* text, std::uint16_t* build,
                                           std::uint16_t* version, int* flags) = 0;
    virtual bool GetFwFormattedVersion(std::string* text, int type) = 0;
    virtual future<GetFwFormattedVersionResponse> GetFwFormattedVersion() = 0;
    virtual bool GetModelId(std::uint32_t* modelId) = 0;
    virtual future<GetModelIdResponse> GetModelId() = 0;
    virtual bool GetFullModelId(std::uint64_t* fullModelId) = 0;
    virtual future<GetFullModelIdResponse> GetFullModelId() = 0;
    virtual bool GetExtendedModelId(std::uint32_t* extendedModelId, int cacheMode) = 0;
    virtual future<GetExtendedModelIdResponse> GetExtendedModelId() = 0;
    virtual bool GetDeviceSerialNumber(std::string* text, std::vector<Byte>* raw,
                                       int cacheMode) = 0;
    virtual future<GetDeviceSerialNumberResponse> GetDeviceSerialNumber(int cacheMode) = 0;
    virtual std::string FormatFwVersion(const std::string& name, std::uint16_t* version,
                                        std::uint16_t* build) = 0;
    virtual bool FindFwInfoByType(int type, std::string* name, std::uint16_t* version,
                                  std::uint16_t* build, int* flags, std::vector<Byte>* extra) = 0;
};

} // namespace portix
