/*
 * Declares the game-data display feature. For each layout A to J it offers a support query and a
 * setter, plus SetIdle to leave the display idle. All queries and setters share a table of the
 * layouts the wheel announced, filled on first use and guarded by a mutex so concurrent first
 * callers read the wheel's descriptor list once. Text layouts report their field lengths through
 * arrays of one, two or four entries. Every set request fits within kMaxLayoutPayload bytes.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature8130DisplayGameData.hpp"

namespace portix {

class Feature8130DisplayGameData : public Feature,
                                   public FeatureCreator<Feature8130DisplayGameData>,
                                   public IFeature8130DisplayGameData {
public:
    // One set-layout request fills one long report: 16 parameter bytes.
    static constexpr std::size_t kMaxLayoutPayload = 16;

    Feature8130DisplayGameData(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                               int protocol_kind);

    bool SetIdle() override;
    bool IsLayoutASupported() override;
    bool SetLayoutA() override;
    bool IsLayoutBSupported() override;
    bool SetLayoutB() override;
    bool IsLayoutCSupported() override;
    bool SetLayoutC(std::uint8_t level) override;
    bool IsLayoutDSupported(OneLength* lengths) override;
    bool SetLayoutD(const LayoutDContent& content) override;
    bool IsLayoutESupported(TwoLengths* lengths) override;
    bool SetLayoutE(const LayoutEContent& content) override;
    bool IsLayoutFSupported(TwoLengths* lengths) override;
    bool SetLayoutF(const LayoutFContent& content) override;
    bool IsLayoutGSupported(TwoLengths* lengths) override;
    bool SetLayoutG(const LayoutGContent& content) override;
    bool IsLayoutHSupported(TwoLengths* lengths) override;
    bool SetLayoutH(const LayoutHContent& content) override;
    bool IsLayoutISupported(FourLengths* lengths) override;
    bool SetLayoutI(const LayoutIContent& content) override;
    bool IsLayoutJSupported(FourLengths* lengths) override;
    bool SetLayoutJ(const LayoutJContent& content) override;

private:
    // A layout the wheel announced: its id and its text field lengths in
    // record order.
    struct Layout {
        std::uint8_t id = 0;
        std::array<std::uint8_t, 4> lengths{};
    };
    using Texts = std::array<const std::string*, 4>;

    // The layout of descriptor type 1 (A) to 10 (J), reading the wheel's list
    // on first use.
    std::optional<Layout> layout(int type);
    // Reports whether a layout exists and, if lengths is non-null, copies its first N field
    // lengths.
    template <std::size_t N>
    bool supported(int type, std::array<unsigned, N>* lengths);
    // Returns false without sending anything when the wheel did not announce the layout.
    bool set_layout(int type, std::array<std::uint8_t, 2> levels, const Texts& texts);
    // The caller must hold layouts_mutex_, as layout does around this call.
    void load_locked();

    std::mutex layouts_mutex_; // guards loaded_ and layouts_
    // Set before the first request, so a failed read is never retried.
    bool loaded_ = false;
    // Indexed by type minus one; empty for layouts the wheel did not announce or that exceed
    // kMaxLayoutPayload.
    std::array<std::optional<Layout>, 10> layouts_;
};

} // namespace portix
