/*
 * Declares the friendly-name feature object. Callers can use the chunk-level getters and
 * SetFriendlyName directly, or the whole-name ReadFriendlyName, ReadDefaultFriendlyName and
 * WriteFriendlyName built on them. WholeSequences is static and needs no device.
 */
#pragma once

#include <memory>

#include "features/device_info/interfaces/IFeature0007DeviceFriendlyName.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0007DeviceFriendlyName : public Feature,
                                      public FeatureCreator<Feature0007DeviceFriendlyName>,
                                      public IFeature0007DeviceFriendlyName {
public:
    Feature0007DeviceFriendlyName(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                  int protocol_kind);

    // ReadName and WriteFriendlyName pass null for the counts they do not need.
    bool GetFriendlyNameLength(std::uint16_t* nameLength, std::uint16_t* maxNameLength,
                               std::uint16_t* defaultNameLength) override;
    bool ReadFriendlyName(std::string* name) override;
    bool GetFriendlyName(std::uint16_t offset, std::vector<Byte>* chunk) override;
    bool ReadDefaultFriendlyName(std::string* name) override;
    bool GetDefaultFriendlyName(std::uint16_t offset, std::vector<Byte>* chunk) override;
    bool WriteFriendlyName(const std::string& name) override;
    bool SetFriendlyName(std::uint8_t offset, const std::vector<Byte>& bytes) override;
    bool ResetFriendlyName() override;

    // How many of the first `count` bytes of `name` to write so that no UTF-8
    // sequence ends beyond `max` bytes: a sequence that would is dropped whole.
    static std::size_t WholeSequences(const std::string& name, std::size_t count, std::size_t max);

private:
    // Shared read loop; default_name selects the default name's length and chunk function instead
    // of the current name's.
    bool ReadName(bool default_name, std::string* name);
    // Sends one read request of the given function and returns the reply without its leading byte.
    bool GetChunk(int function, std::uint16_t offset, std::vector<Byte>* chunk);
};

} // namespace portix
