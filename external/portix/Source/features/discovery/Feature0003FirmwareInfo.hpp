#pragma once

#include <functional>
#include <string>
#include <vector>

#include "features/discovery/interfaces/IFeature0003FirmwareInfo.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0003FirmwareInfo : public Feature,
                                public FeatureCreator<Feature0003FirmwareInfo>,
                                public IFeature0003FirmwareInfo {
public:
    using Feature::Feature;

    bool GetEntityCount(std::uint32_t* entityCount, std::uint32_t* unitId,
                        std::uint32_t* modelIdHigh, std::uint32_t* modelId1,
                        std::uint32_t* modelId2, std::uint32_t* modelId3,
                        std::uint32_t* extendedModelId, int cacheMode) override;
    future<GetEntityCountResponse> GetEntityCount(int cacheMode) override;
    bool GetFwInfo(std::uint8_t entity, int* type, std::string* name, std::string* versionText,
                   std::string* buildText, int* flags, std::vector<Byte>* extra,
                   int cacheMode) override;
    bool GetFwInfo(std::uint8_t entity, int* type, std::string* name, std::uint16_t* version,
                   std::uint16_t* build, int* flags, std::vector<Byte>* extra,
                   int cacheMode) override;
    future<GetFwInfoResponse> GetFwInfo(std::uint8_t entity, int cacheMode) override;
    std::string GetFwInfoString(int* featureIndex, int* featureVersion,
                                std::uint32_t* entityIndex) override;
    future<GetFwInfoStringResponse> GetFwInfoString() override;
    bool GetMainFwFormattedVersion(int ignored, std::string* text, std::uint16_t* build,
                                   std::uint16_t* version, int* flags) override;
    bool GetFwFormattedVersion(std::string* text, int type) override;
    future<GetFwFormattedVersionResponse> GetFwFormattedVersion() override;
    bool GetModelId(std::uint32_t* modelId) override;
    future<GetModelIdResponse> GetModelId() override;
    bool GetFullModelId(std::uint64_t* fullModelId) override;
    future<GetFullModelIdResponse> GetFullModelId() override;
    bool GetExtendedModelId(std::uint32_t* extendedModelId, int cacheMode) override;
    future<GetExtendedModelIdResponse> GetExtendedModelId() override;
    bool GetDeviceSerialNumber(std::string* text, std::vector<Byte>* raw, int cacheMode) override;
    future<GetDeviceSerialNumberResponse> GetDeviceSerialNumber(int cacheMode) override;
    std::string FormatFwVersion(const std::string& name, std::uint16_t* version,
                                std::uint16_t* build) override;
    bool FindFwInfoByType(int type, std::string* name, std::uint16_t* version, std::uint16_t* build,
                          int* flags, std::vector<Byte>* extra) override;

    // Stateless helpers over raw reply payloads (DecodeEntityCount and
    // FormatFwInfo are the interface's). Bytes beyond a short payload read as 0.
    static void DecodeFwInfo(const std::vector<Byte>& payload, int* type, std::string* name,
                             std::uint16_t* version, std::uint16_t* build, int* flags,
                             std::vector<Byte>* extra);
    static std::uint16_t NormaliseBcd(std::uint16_t value);

    // Decoders of the asynchronous operations; a short payload reads as
    // padded with zero bytes.
    static GetEntityCountResponse DecodeEntityCountResponse(const std::vector<Byte>& payload,
                                                            int productId);
    static GetFwInfoResponse DecodeFwInfoResponse(const std::vector<Byte>& payload, int entity);
    static GetDeviceSerialNumberResponse
    DecodeSerialNumberResponse(const std::vector<Byte>& payload);

    // Text forms.
    static std::string FwInfoText(int type, const std::string& name, std::uint16_t version,
                                  std::uint16_t build);
    static std::string FwInfoText(const GetFwInfoResponse& record, bool appendUnitId,
                                  std::uint32_t unitId);
    // The formatted version "major.minor.build" of normalised words.
    static std::string FormattedVersionText(const std::string& name, std::uint16_t version,
                                            std::uint16_t build);
    static std::string SerialText(const std::vector<Byte>& payload);

    // Selection rules and model ids.
    static bool IsMainFirmware(int type, const std::string& name);
    static std::uint32_t ModelIdOf(const GetEntityCountResponse& record, int productId);
    static GetFullModelIdResponse FullModelIdOf(const GetEntityCountResponse& record,
                                                int productId);

private:
    using EntityPredicate = std::function<bool(const GetFwInfoResponse&)>;

    // Asks entities 0, 1, ... one at a time for the first that satisfies the
    // predicate; `count` 0 means the count is still to be read.
    future<GetFwInfoResponse> FindEntity(EntityPredicate predicate, int cacheMode, unsigned count);
    static future<GetFwInfoResponse> SearchStep(std::weak_ptr<Feature> weak,
                                                EntityPredicate predicate, int cacheMode,
                                                unsigned count, unsigned index);
    using EntityVisitor = std::function<bool(
        int type, const std::string& name, std::uint16_t version, std::uint16_t build, int flags)>;
    // Reads entities 0, 1, ... (256 at most) synchronously until `accept` takes
    // one: true then; false when none does or a read fails (last error set).
    bool ReadEntitiesUntil(int cacheMode, const EntityVisitor& accept);
    // The product id the model ids fall back to when the device reports no high
    // model word, else 0; false with the last error set when the device is gone.
    bool FallbackProductId(std::uint32_t modelIdHigh, int* productId);
    // Reads the entity count record (cacheable) and builds a model id reply of
    // it and the fallback product id.
    template <class Response>
    future<Response> BuildFromModelRecord(Response (*build)(const GetEntityCountResponse&, int));
};

} // namespace portix
