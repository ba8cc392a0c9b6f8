#pragma once

#include "support/IDeviceTree.hpp"

#include <initializer_list>
#include <string>
#include <vector>

namespace ffbtest::support {

// A device tree held in memory: devices with hardware-id data, a record of
// which were removed, which device classes were listed and how often the tree
// was enumerated again.
class FakeDeviceTree final : public Norv::IDeviceTree {
public:
    // The usual form of hardware-id data: each id NUL-terminated, then an
    // empty string.
    static std::vector<wchar_t> multi_string(std::initializer_list<std::wstring> ids) {
        std::vector<wchar_t> data;
        for (const std::wstring& id : ids) {
            data.insert(data.end(), id.begin(), id.end());
            data.push_back(L'\0');
        }
        data.push_back(L'\0');
        return data;
    }

    // Only the first `visible` characters of data are handed out; the rest
    // stays in memory right behind them, so a walk that reads past the end
    // sees it.
    void add_device(std::wstring name, std::vector<wchar_t> data, std::size_t visible) {
        devices_.push_back({std::move(name), std::move(data), visible, false});
    }
    void add_device(std::wstring name, std::vector<wchar_t> data) {
        const std::size_t visible = data.size();
        add_device(std::move(name), std::move(data), visible);
    }

    bool for_each_device(const GUID& device_class,
                         const std::function<void(Device&)>& visit) override {
        listed_classes.push_back(device_class);
        if (listing_fails) {
            return false;
        }
        for (FakeDevice& device : devices_) {
            if (device.removed) {
                continue;
            }
            Visit current(*this, device);
            visit(current);
        }
        return true;
    }

    CONFIGRET reenumerate() override {
        ++reenumerations;
        return reenumerate_result;
    }

    bool listing_fails = false;
    CONFIGRET reenumerate_result = CR_SUCCESS;

    std::vector<std::wstring> removed;
    std::vector<GUID> listed_classes;
    int reenumerations = 0;

private:
    struct FakeDevice {
        std::wstring name;
        std::vector<wchar_t> data;
        std::size_t visible;
        bool removed;
    };

    class Visit final : public Device {
    public:
        Visit(FakeDeviceTree& tree, FakeDevice& device) : tree_(tree), device_(device) {}
        std::span<const wchar_t> hardware_ids() const override {
            return {device_.data.data(), device_.visible};
        }
        bool remove() override {
            device_.removed = true;
            tree_.removed.push_back(device_.name);
            return true;
        }

    private:
        FakeDeviceTree& tree_;
        FakeDevice& device_;
    };

    std::vector<FakeDevice> devices_;
};

} // namespace ffbtest::support
