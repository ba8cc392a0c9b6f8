/*
 * Wraps the lighting-effects feature's device functions as blocking calls and future-returning
 * calls. Each call builds a parameter list, sends it through kit::request or kit::request_async
 * under one function number, and decodes fixed byte offsets of the reply. Getters write their
 * out-parameters only after a reply arrives, and each returns false when the request fails. Most
 * settings functions share one shape: a first parameter of kGet or kSet, followed by big-endian
 * words. GetPagedInfo alone needs an order of calls: it fetches seven pages before it decodes any.
 * Device events arrive through onFeatureReport and are republished to Report listeners.
 */
#include "features/power_lighting/Feature8071RGBEffects.hpp"

#include <algorithm>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers of the feature; each request names one through .function, so these values, not
// the names, decide what is sent.
enum Function : int {
    kInfo = 0,
    kSetEffect = 1,
    kTwoBytes = 2,
    kSettings = 3,
    kQuartet = 4,
    kBytePair = 5,
    kIndexedWord = 6,
    kWordTriple = 7,
    kByteSetting = 8,
    kTrigger = 9,
};

// The getters send kGet as their first parameter and the setters send kSet.
constexpr Byte kGet = 0x00;
constexpr Byte kSet = 0x01;
// GetPagedInfo sends one request per page, numbered 0 to 6 in its last parameter.
constexpr int kPages = 7;
// Page p data byte n is reply byte n + 5; a page carries data bytes 0 to 10.
constexpr std::size_t kPageData = 5;
constexpr std::size_t kPageDataBytes = 11;

// Async reply check: it passes only when both sides are non-empty and share byte 0, the cluster
// index that SetEffectByIndex_Async sends first.
bool same_cluster(const std::vector<Byte>& waiting, const std::vector<Byte>& incoming) {
    return !waiting.empty() && !incoming.empty() && waiting[0] == incoming[0];
}

// Reads the big-endian word at offset as an int32; for example, reply bytes 0x01 0x02 give 258.
std::int32_t word(const std::vector<Byte>& p, std::size_t offset) {
    return payload::be16(p, offset);
}

// Copies count data bytes of a page, starting at data byte first, into out from index at. The at +
// i < N test stops at the array's end, so a count running past N copies only what fits; for
// example, at 22, count 11 and N 33 fill out[22..32].
template <std::size_t N>
void copy_data(const std::vector<Byte>& page, std::size_t first, std::array<std::uint8_t, N>& out,
               std::size_t at, std::size_t count) {
    for (std::size_t i = 0; i < count && at + i < N; ++i) {
        out[at + i] = payload::u8(page, kPageData + first + i);
    }
}

// Indexed by event number in onFeatureReport, so the order must follow events 0, 1 and 2.
constexpr const char* kLabels[] = {
    "IFeature8071RGBEffects::Report::onSyncReport",
    "IFeature8071RGBEffects::Report::onUserActivity",
    "IFeature8071RGBEffects::Report::onRGBClusterChanged",
};

} // namespace

Feature8071RGBEffects::Feature8071RGBEffects(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8071RGBEffects::GetInfo(RgbEffectsInfo& info) {
    // Both index parameters are 0xFF here, where the cluster and effect queries below send real
    // indices; only one reply byte is required.
    const auto p =
        kit::request(*this, {.function = kInfo, .params = {0xFF, 0xFF, 0x00}, .min_length = 1});
    if (!p) {
        return false;
    }
    // Fields fill in declaration order from reply byte 2, the word at bytes 3 and 4, the word at
    // bytes 5 and 6, and byte 7.
    info = {payload::u8(*p, 2), word(*p, 3), word(*p, 5), payload::u8(*p, 7)};
    return true;
}

bool Feature8071RGBEffects::GetRgbClusterInfo(Byte clusterIndex, RgbClusterInfo& info) {
    // The index and zeroed fields are written before the request, so a failed call still leaves
    // the requested index in info and zero in first and second.
    info.clusterIndex = clusterIndex;
    info.first = 0;
    info.second = 0;
    const auto p = kit::request(
        *this, {.function = kInfo, .params = {clusterIndex, 0xFF, 0x00}, .min_length = 6});
    if (!p) {
        return false;
    }
    // Reply byte 0 must repeat the requested cluster; a reply naming another cluster is rejected
    // with CommandResponseInvalid rather than decoded.
    if (payload::u8(*p, 0) != clusterIndex) {
        set_last_error_code(ErrorCode::CommandResponseInvalid);
        return false;
    }
    info.first = word(*p, 2);
    info.second = payload::u8(*p, 4);
    info.third = payload::u8(*p, 5);
    return true;
}

bool Feature8071RGBEffects::GetRgbClusterEffectInfo(Byte clusterIndex, Byte effectIndex,
                                                    RgbEffectInfo& info) {
    // effectId keeps -1 only when the request fails, since any reply overwrites it.
    info.effectId = -1;
    const auto p = kit::request(
        *this,
        {.function = kInfo, .params = {clusterIndex, effectIndex, 0x00, 0x00}, .min_length = 4});
    if (!p) {
        return false;
    }
    // Reply bytes 2-3 give the effect id, and bytes 4-5 and 6-7 the two other words, all
    // big-endian.
    info.effectId = word(*p, 2);
    info.first = payload::be16(*p, 4);
    info.second = payload::be16(*p, 6);
    return true;
}

bool Feature8071RGBEffects::GetPagedInfo(PagedInfo& info) {
    // All seven pages are fetched before any field is written, so a failure on any page returns
    // false with the decoded fields untouched; the two selectors in info serve as request input.
    std::vector<std::vector<Byte>> pages;
    for (int page = 0; page < kPages; ++page) {
        // Each page request repeats both selectors from info, with 0x01 between them and the page
        // number last.
        auto p = kit::request(*this, {.function = kInfo,
                                      .params = {0xFF, info.firstSelector, 0x01,
                                                 info.secondSelector, static_cast<Byte>(page)},
                                      .min_length = 4});
        if (!p) {
            return false;
        }
        pages.push_back(std::move(*p));
    }
    // Only four bytes of a page are required: data bytes it lacks read as 0.
    const auto data8 = [&](int page, std::size_t n) {
        return payload::u8(pages[page], kPageData + n);
    };
    const auto data16 = [&](int page, std::size_t n) {
        return payload::be16(pages[page], kPageData + n);
    };
    // Page 0 gives its byte from reply byte 5 and its words from reply bytes 6-7 and 8-9.
    info.page0Byte0 = data8(0, 0);
    info.page0Word1 = data16(0, 1);
    info.page0Word3 = data16(0, 3);
    info.page1Word0 = data16(1, 0);
    info.page1Word2 = data16(1, 2);
    info.page1Word4 = data16(1, 4);
    info.page1Byte6 = data8(1, 6);
    // Pages 4 to 6 fill pages4to6 at 0, 11 and 22; for example, page 5's reply bytes 5..15 land in
    // pages4to6[11..21].
    copy_data(pages[2], 0, info.page2, 0, kPageDataBytes);
    copy_data(pages[3], 0, info.page3, 0, info.page3.size());
    for (int page = 4; page < kPages; ++page) {
        copy_data(pages[page], 0, info.pages4to6, (page - 4) * kPageDataBytes, kPageDataBytes);
    }
    return true;
}

bool Feature8071RGBEffects::SetEffectByIndex(Byte clusterIndex, Byte effectIndex,
                                             const std::vector<Byte>& params) {
    // Cluster and effect lead, followed by the caller's effect parameters in their given order,
    // with no length check.
    std::vector<Byte> bytes{clusterIndex, effectIndex};
    bytes.insert(bytes.end(), params.begin(), params.end());
    return kit::request(*this, {.function = kSetEffect, .params = std::move(bytes)}).has_value();
}

future<void> Feature8071RGBEffects::SetEffectByIndex_Async(Byte clusterIndex, Byte effectIndex,
                                                           const std::vector<Byte>& params) {
    std::vector<Byte> bytes{clusterIndex, effectIndex};
    bytes.insert(bytes.end(), params.begin(), params.end());
    // Passing same_cluster as .check ties the returned future to a reply whose first byte is this
    // cluster index.
    return kit::request_async(
        *this, {.function = kSetEffect, .params = std::move(bytes), .check = &same_cluster},
        "decoding Feature8071RGBEffects::SetEffectByIndex_Async response");
}

bool Feature8071RGBEffects::GetSettingsById(std::uint16_t id, Byte* out1, Byte* out2, Byte* out3,
                                            Byte* out4, Byte* out5, Byte* out6, Byte* out7) {
    // The 16-bit id goes high byte first: 0x1234 is sent as 0x12, 0x34 after kGet.
    const auto p =
        kit::request(*this, {.function = kSettings,
                             .params = {kGet, static_cast<Byte>(id >> 8), static_cast<Byte>(id)}});
    // A reply under six bytes fails. Six to nine bytes fill only out1 to out3 and leave out4 to
    // out7 as they were; ten or more bytes fill all seven from reply bytes 3 to 9.
    if (!p || p->size() < 6) {
        return false;
    }
    kit::output(out1, (*p)[3]);
    kit::output(out2, (*p)[4]);
    kit::output(out3, (*p)[5]);
    if (p->size() >= 10) {
        kit::output(out4, (*p)[6]);
        kit::output(out5, (*p)[7]);
        kit::output(out6, (*p)[8]);
        kit::output(out7, (*p)[9]);
    }
    return true;
}

bool Feature8071RGBEffects::SetSettingsById(std::uint16_t id, const std::array<Byte, 7>& values) {
    // kSet, the id's high and low bytes, then the seven values: ten parameter bytes in all.
    std::vector<Byte> params{kSet, static_cast<Byte>(id >> 8), static_cast<Byte>(id)};
    params.insert(params.end(), values.begin(), values.end());
    return kit::request(*this, {.function = kSettings, .params = std::move(params)}).has_value();
}

bool Feature8071RGBEffects::GetBytePair(std::int32_t& first, std::int32_t& second) {
    const auto p = kit::request(*this, {.function = kBytePair, .params = {kGet}});
    if (!p) {
        return false;
    }
    // Values come from reply bytes 1 and 2.
    first = payload::u8(*p, 1);
    second = payload::u8(*p, 2);
    return true;
}

bool Feature8071RGBEffects::SetBytePair(Byte first, Byte second) {
    return kit::request(*this, {.function = kBytePair, .params = {kSet, first, second}})
        .has_value();
}

bool Feature8071RGBEffects::GetWordQuartet(Byte first, const Byte& second, WordQuartet& quartet) {
    const auto p = kit::request(*this, {.function = kQuartet, .params = {kGet, first, second}});
    if (!p) {
        return false;
    }
    // Words are read at reply bytes 3, 5, 7 and 9, each big-endian.
    quartet = {word(*p, 3), word(*p, 5), word(*p, 7), word(*p, 9)};
    return true;
}

bool Feature8071RGBEffects::SetTwoBytes(Byte first, Byte second) {
    return kit::request(*this, {.function = kTwoBytes, .params = {first, second}}).has_value();
}

bool Feature8071RGBEffects::GetWordTriple(std::int32_t& value,
                                          std::pair<std::uint16_t, std::uint16_t>& pair) {
    const auto p = kit::request(*this, {.function = kWordTriple, .params = {kGet}});
    if (!p) {
        return false;
    }
    value = word(*p, 1);
    pair = {payload::be16(*p, 3), payload::be16(*p, 5)};
    return true;
}

bool Feature8071RGBEffects::SetWordTriple(std::uint16_t value,
                                          const std::pair<std::uint16_t, std::uint16_t>& pair) {
    // Seven bytes: kSet, then value, pair.first and pair.second, two bytes each, high byte first;
    // value 0x0102 puts 0x01 at index 1 and 0x02 at index 2.
    std::vector<Byte> params(7);
    params[0] = kSet;
    payload::put_be16(params, 1, value);
    payload::put_be16(params, 3, pair.first);
    payload::put_be16(params, 5, pair.second);
    return kit::request(*this, {.function = kWordTriple, .params = std::move(params)}).has_value();
}

bool Feature8071RGBEffects::GetByteSetting(std::int32_t& value) {
    const auto p = kit::request(*this, {.function = kByteSetting, .params = {kGet}});
    if (!p) {
        return false;
    }
    value = payload::u8(*p, 1);
    return true;
}

bool Feature8071RGBEffects::SetByteSetting(Byte value) {
    return kit::request(*this, {.function = kByteSetting, .params = {kSet, value}}).has_value();
}

bool Feature8071RGBEffects::SendTrigger() {
    // No reply is awaited; sync_get blocks on the outcome of the send alone.
    return sync_get(send_no_response_async(kTrigger, {}));
}

bool Feature8071RGBEffects::SetIndexedWord(Byte index, std::uint16_t value) {
    // Parameters are index, a zero byte, then value's high and low bytes.
    return kit::request(*this, {.function = kIndexedWord,
                                .params = {index, 0x00, static_cast<Byte>(value >> 8),
                                           static_cast<Byte>(value)}})
        .has_value();
}

void Feature8071RGBEffects::onFeatureReport(unsigned event_index,
                                            const std::vector<Byte>& payload) {
    // Payloads shorter than four bytes are dropped for every event, before the switch.
    if (payload.size() < 4) {
        return;
    }
    switch (event_index) {
    case 0:
        kit::publish(*this, &Report::onSyncReport, kLabels[0], payload);
        break;
    case 1:
        kit::publish(*this, &Report::onUserActivity, kLabels[1], payload);
        break;
    case 2:
        kit::publish(*this, &Report::onRGBClusterChanged, kLabels[2], payload);
        break;
    // Other event numbers are ignored.
    default:
        break;
    }
}

} // namespace portix
