// Onboard profiles (0x8100): the memory summary, modes, the active profile,
// block reads and start/blocks/end writes, the events, and a whole profile
// read and written back through the simulated mouse.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "features/gaming_audio/Feature8100OnboardProfiles.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"
#include "tests/sim/SimOnboardProfiles.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Profiles = IIFeature8100OnboardProfiles;

// Feature index used by the fixture and by every expected request frame.
constexpr std::uint8_t kIndex = 14;

struct Fixture {
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<Feature8100OnboardProfiles> feature =
        device->make<Feature8100OnboardProfiles>(0x8100, kIndex);
};

// Sixteen bytes counting up from first, so sixteen_from(1) is 0x01 through 0x10 and
// sixteen_from(5) is 0x05 through 0x14; values wrap past 0xFF.
Bytes sixteen_from(Byte first) {
    Bytes b(16);
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<Byte>(first + i);
    }
    return b;
}

TEST(OnboardProfilesFeature, RequestFrames) {
    Profiles::OnboardProfilesInfo info;
    bool onboard = false;
    Profiles::ProfileId profile{};
    Bytes data;
    int value = 0;
    // Every call gets one empty answer. The frames fix the encodings: onboard mode is 1 for true
    // and 2 for false; profile 0x10203 goes out as its low two bytes 02 03; a read sends the
    // sector and offset as two bytes each, high first, plus a count byte only in the counted form;
    // a one-byte write block is zero-padded to sixteen; resolution 0x1FF goes out as its low byte
    // 0xFF.
    expect_frames<Feature8100OnboardProfiles>(
        0x8100, kIndex,
        {
            {"GetOnboardProfilesInfo",
             [&](auto& f) { return f.GetOnboardProfilesInfo(info); },
             {{}},
             {request_frame(kIndex, 0)}},
            {"SetOnboardMode(true)",
             [](auto& f) { return f.SetOnboardMode(true); },
             {{}},
             {request_frame(kIndex, 1, {0x01})}},
            {"SetOnboardMode(false)",
             [](auto& f) { return f.SetOnboardMode(false); },
             {{}},
             {request_frame(kIndex, 1, {0x02})}},
            {"GetOnboardMode",
             [&](auto& f) { return f.GetOnboardMode(onboard); },
             {{}},
             {request_frame(kIndex, 2)}},
            {"SetActiveProfile(0x10203)",
             [](auto& f) { return f.SetActiveProfile(Profiles::ProfileId{0x10203}); },
             {{}},
             {request_frame(kIndex, 3, {0x02, 0x03})}},
            {"GetActiveProfile",
             [&](auto& f) { return f.GetActiveProfile(profile); },
             {{}},
             {request_frame(kIndex, 4)}},
            {"MemoryRead(1, 0, 3)",
             [&](auto& f) { return f.MemoryRead(1, 0, 3, data); },
             {{}},
             {request_frame(kIndex, 5, {0x00, 0x01, 0x00, 0x00, 0x03})}},
            {"MemoryRead(1, 0x10)",
             [&](auto& f) { return f.MemoryRead(1, 0x10, data); },
             {{}},
             {request_frame(kIndex, 5, {0x00, 0x01, 0x00, 0x10})}},
            {"MemoryWriteStart(0x1234, 0, 0xFF)",
             [](auto& f) { return f.MemoryWriteStart(0x1234, 0, 0x00FF); },
             {{}},
             {request_frame(kIndex, 6, {0x12, 0x34, 0x00, 0x00, 0x00, 0xFF})}},
            {"MemoryWrite(one byte)",
             [&](auto& f) { return f.MemoryWrite({0xAB}, value); },
             {{}},
             {request_frame(kIndex, 7, {0xAB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}},
            {"MemoryWrite(sixteen bytes)",
             [&](auto& f) { return f.MemoryWrite(sixteen_from(1), value); },
             {{}},
             {request_frame(kIndex, 7, sixteen_from(1))}},
            {"MemoryWriteEnd",
             [](auto& f) { return f.MemoryWriteEnd(); },
             {{}},
             {request_frame(kIndex, 8)}},
            {"SendWordPair(0x0102, 0x0304)",
             [](auto& f) { return f.SendWordPair(0x0102, 0x0304); },
             {{}},
             {request_frame(kIndex, 9, {0x01, 0x02, 0x03, 0x04})}},
            {"QueryWord(0xBEEF)",
             [&](auto& f) { return f.QueryWord(0xBEEF, data); },
             {{}},
             {request_frame(kIndex, 10, {0xBE, 0xEF})}},
            {"GetActiveProfileResolution",
             [&](auto& f) { return f.GetActiveProfileResolution(value); },
             {{}},
             {request_frame(kIndex, 11)}},
            {"SetActiveProfileResolution(0x1FF)",
             [](auto& f) { return f.SetActiveProfileResolution(0x1FF); },
             {{}},
             {request_frame(kIndex, 12, {0xFF})}},
        });
}

// Bytes 0–6 map to byte0–byte6, bytes 7–8 form the big-endian word 0x0120 = 288, and byte 9 splits
// into bit pairs: 0x26 is 00 10 01 10 from the top, so bits 0–1 hold 2 (true), bits 2–3 hold 1
// (false) and bits 4–5 hold 2.
TEST(OnboardProfilesFeature, DecodesTheMemorySummary) {
    struct Case {
        const char* what;
        Byte flags;
        bool bits01;
        bool bits23;
        std::uint32_t bits45;
    } cases[] = {
        {"0x26", 0x26, true, false, 2},
        {"0x0A", 0x0A, true, true, 0},
        {"0xFF", 0xFF, false, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script_payloads({{1, 2, 3, 4, 5, 6, 7, 0x01, 0x20, c.flags}});
        Profiles::OnboardProfilesInfo info;
        ASSERT_TRUE(f.feature->GetOnboardProfilesInfo(info));
        EXPECT_EQ((std::vector<std::uint32_t>{info.byte0, info.byte1, info.byte2, info.byte3,
                                              info.byte4, info.byte5, info.byte6}),
                  (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(info.word78, 288u);
        EXPECT_EQ(info.bits01IsTwo, c.bits01);
        EXPECT_EQ(info.bits23IsTwo, c.bits23);
        // 0x0A holds 2 in both low pairs and 0 in bits 4–5; 0xFF holds 3 in every pair, so neither
        // flag is set.
        EXPECT_EQ(info.bits45, c.bits45);
    }
}

// The six payloads answer the calls in order.
TEST(OnboardProfilesFeature, DecodesModesProfilesAndBlocks) {
    Fixture f;
    f.device->script_payloads({{0x01}, {0x02}, {0x00}, {0x01, 0x02}, {0x00, 0x09}, {0xC8}});
    bool onboard = false;
    ASSERT_TRUE(f.feature->GetOnboardMode(onboard));
    EXPECT_TRUE(onboard);
    ASSERT_TRUE(f.feature->GetOnboardMode(onboard));
    // Only 0x01 reads as onboard: 0x02 and 0x00 both give false, and the third call overwrites a
    // true set just before it.
    EXPECT_FALSE(onboard);
    onboard = true;
    ASSERT_TRUE(f.feature->GetOnboardMode(onboard));
    EXPECT_FALSE(onboard);
    Profiles::ProfileId profile{};
    ASSERT_TRUE(f.feature->GetActiveProfile(profile));
    // The profile is two big-endian bytes, 01 02 giving 258.
    EXPECT_EQ(profile, 258u);
    int word = 0;
    ASSERT_TRUE(f.feature->MemoryWrite({1, 2, 3}, word));
    // MemoryWrite reads a word from its answer: 00 09 gives 9.
    EXPECT_EQ(word, 9);
    int resolution = 0;
    ASSERT_TRUE(f.feature->GetActiveProfileResolution(resolution));
    // The resolution is one unsigned byte, so 0xC8 reads as 200, not a negative value.
    EXPECT_EQ(resolution, 200);
}

// A read without a count needs sixteen answer bytes and a counted read at least its count; a
// failed read leaves the output untouched and reports CommandResponseTooShort.
TEST(OnboardProfilesFeature, ReadsNeedTheLengthTheyAskFor) {
    struct Case {
        const char* what;
        FakeOutcome reply;
        int count; // -1: the form without a count
        bool ok;
    } cases[] = {
        {"no count, three bytes", exact_reply({1, 2, 3}), -1, false},
        {"no count, fifteen bytes", exact_reply(Bytes(15, 7)), -1, false},
        {"no count, sixteen bytes", exact_reply(sixteen_from(0)), -1, true},
        {"count 3, three bytes", exact_reply({1, 2, 3}), 3, true},
        {"count 4, three bytes", exact_reply({1, 2, 3}), 4, false},
        {"count 0, three bytes", exact_reply({1, 2, 3}), 0, true},
        {"count 255, a padded report", FakeOutcome::payload({1}), 255, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // Count 0 succeeds on any answer, while count 255 asks for more than the one-byte padded
        // payload provides.
        f.device->script(c.reply);
        Bytes data{0xEE};
        const bool ok = c.count < 0 ? f.feature->MemoryRead(1, 0x10, data)
                                    : f.feature->MemoryRead(1, 0, static_cast<Byte>(c.count), data);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            // On success the output holds at least the count asked for, so a longer answer is
            // allowed.
            EXPECT_GE(data.size(), static_cast<std::size_t>(std::max(c.count, 0)));
        } else {
            EXPECT_EQ(data, Bytes{0xEE});
            EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
        }
    }
    Fixture f;
    f.device->script(FakeOutcome::payload(sixteen_from(5)));
    Bytes data;
    // The form without a count returns the whole sixteen-byte payload.
    ASSERT_TRUE(f.feature->MemoryRead(0, 0, data));
    EXPECT_EQ(data, sixteen_from(5)) << "the whole padded payload";

    f.device->script(exact_reply({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    Profiles::OnboardProfilesInfo info;
    info.byte0 = 77;
    // The summary needs ten bytes (seven single bytes, a word and the flag byte); nine are refused
    // and info keeps its earlier value.
    EXPECT_FALSE(f.feature->GetOnboardProfilesInfo(info));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(info.byte0, 77u);
}

// Blocks must hold one to sixteen bytes; others are refused before any frame goes out, without
// touching the last error or the output word, which the preset Failure and 5 detect.
TEST(OnboardProfilesFeature, BlocksOfNoneOrMoreThanSixteenBytesAreRefused) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{17}, std::size_t{300}}) {
        SCOPED_TRACE(size);
        Fixture f;
        set_last_error_code(ErrorCode::Failure);
        int word = 5;
        EXPECT_FALSE(f.feature->MemoryWrite(Bytes(size, 1), word));
        EXPECT_TRUE(f.device->frames().empty());
        EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
        EXPECT_EQ(word, 5);
    }
}

TEST(OnboardProfilesFeature, Events) {
    struct Probe : EventProbe<Profiles::Report> {
        std::vector<std::string> calls;
        void onProfileActivated(Profiles::ProfileId p) override {
            calls.push_back("profile " + std::to_string(p));
        }
        void onActiveProfileResolutionChanged(int r) override {
            calls.push_back("resolution " + std::to_string(r));
        }
    };
    Fixture f;
    Probe probe;
    // Attaching subscribes the probe so its callbacks and executor labels are recorded.
    probe.attach(f.feature);
    // Event 0 carries a profile as a big-endian word: 01 02 activates profile 258.
    f.device->inject_notification(kIndex, 0, {0x01, 0x02});
    // Event 1 carries the resolution as one unsigned byte, so 0xFF reads as 255.
    f.device->inject_notification(kIndex, 1, {0xFF});
    // Event 2 produces no callback.
    f.device->inject_notification(kIndex, 2, {0x01});
    // An empty payload delivers nothing.
    f.feature->dispatch_report(0, {});
    f.feature->dispatch_report(0, {0x03}); // a lone high byte: low byte reads as 0
    EXPECT_EQ(probe.calls,
              (std::vector<std::string>{"profile 258", "resolution 255", "profile 768"}));
    EXPECT_EQ(probe.labels->labels(),
              (std::vector<std::string>{
                  "Feature8100OnboardProfiles::Report::onProfileActivated",
                  "Feature8100OnboardProfiles::Report::onActiveProfileResolutionChanged",
                  "Feature8100OnboardProfiles::Report::onProfileActivated"}));
}

// Each entry pairs a call with the function number of the request it sends; both MemoryRead forms
// use function 5.
TEST(OnboardProfilesFeature, RequestFailuresPassThrough) {
    Fixture f;
    Profiles::OnboardProfilesInfo info;
    bool onboard = false;
    Profiles::ProfileId profile{};
    Bytes data;
    int value = 0;
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetOnboardProfilesInfo", 0, [&] { return f.feature->GetOnboardProfilesInfo(info); }},
            {"SetOnboardMode", 1, [&] { return f.feature->SetOnboardMode(true); }},
            {"GetOnboardMode", 2, [&] { return f.feature->GetOnboardMode(onboard); }},
            {"SetActiveProfile", 3, [&] { return f.feature->SetActiveProfile(profile); }},
            {"GetActiveProfile", 4, [&] { return f.feature->GetActiveProfile(profile); }},
            {"MemoryRead with count", 5, [&] { return f.feature->MemoryRead(0, 0, 1, data); }},
            {"MemoryRead", 5, [&] { return f.feature->MemoryRead(0, 0, data); }},
            {"MemoryWriteStart", 6, [&] { return f.feature->MemoryWriteStart(0, 0, 1); }},
            {"MemoryWrite", 7, [&] { return f.feature->MemoryWrite({1}, value); }},
            {"MemoryWriteEnd", 8, [&] { return f.feature->MemoryWriteEnd(); }},
            {"SendWordPair", 9, [&] { return f.feature->SendWordPair(0, 0); }},
            {"QueryWord", 10, [&] { return f.feature->QueryWord(0, data); }},
            {"GetActiveProfileResolution", 11,
             [&] { return f.feature->GetActiveProfileResolution(value); }},
            {"SetActiveProfileResolution", 12,
             [&] { return f.feature->SetActiveProfileResolution(1); }},
        });
}

// ---- against the simulated mouse ----

struct SimulatedMouse {
    // Members are initialized in declaration order before this body runs, so simulated and device
    // already exist; the body installs the profile memory on the simulated device, routes the fake
    // device's requests to it, and builds the feature at the index the simulated device lists for
    // it.
    explicit SimulatedMouse(OnboardProfilesOptions options = {}) {
        memory = install_onboard_profiles(*simulated, options);
        device->forward_to(simulated);
        feature = device->make<IFeature8100OnboardProfiles>(
            0x8100, *simulated->index_of(SimOnboardProfiles::kFeatureId));
    }
    std::shared_ptr<SimulatedVxpDevice> simulated = std::make_shared<SimulatedVxpDevice>();
    std::shared_ptr<SimOnboardProfiles> memory;
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<IFeature8100OnboardProfiles> feature;
};

// A sector read in 16-byte blocks; the last block is taken from the end of
// the sector so no read reaches past it.
bool read_sector(IFeature8100OnboardProfiles& f, std::uint16_t sector, std::uint16_t size,
                 Bytes& out) {
    // out is sized first so each block can be copied in at its offset.
    out.assign(size, 0);
    for (std::uint16_t at = 0; at < size; at = static_cast<std::uint16_t>(at + 16)) {
        // For a 40-byte sector the blocks start at 0, 16 and 24, not 32: the last block is moved
        // back to end exactly at byte 40, and its overlap with bytes 24–31 rewrites bytes already
        // read.
        const auto from = static_cast<std::uint16_t>(std::min<int>(at, size - 16));
        Bytes block;
        // Each block must bring back at least sixteen bytes for the copy below.
        if (!f.MemoryRead(sector, from, block) || block.size() < 16) {
            return false;
        }
        std::copy(block.begin(), block.begin() + 16, out.begin() + from);
    }
    return true;
}

bool write_sector(IFeature8100OnboardProfiles& f, std::uint16_t sector, const Bytes& bytes) {
    // The write opens at offset 0 with the whole sector length.
    if (!f.MemoryWriteStart(sector, 0, static_cast<std::uint16_t>(bytes.size()))) {
        return false;
    }
    int written = 0;
    // Blocks go out sixteen bytes at a time with a shorter last one: 40 bytes become 16, 16 and 8.
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        const auto end =
            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + 16, bytes.size()));
        if (!f.MemoryWrite(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), end), written)) {
            return false;
        }
    }
    // written holds the word from the last block's answer, which must equal the sector size; the
    // && skips MemoryWriteEnd when it does not.
    return written == static_cast<int>(bytes.size()) && f.MemoryWriteEnd();
}

TEST(OnboardProfilesSimulated, AProfileIsReadAndWrittenBackWholeSectorBySector) {
    SimulatedMouse mouse;
    Profiles::OnboardProfilesInfo info;
    ASSERT_TRUE(mouse.feature->GetOnboardProfilesInfo(info));
    // The summary's byte6 is taken as the sector count and word78 as the sector size; the
    // simulated mouse reports 4 and 40.
    const auto sectors = static_cast<std::uint16_t>(info.byte6);
    const auto size = static_cast<std::uint16_t>(info.word78);
    ASSERT_EQ(sectors, 4);
    ASSERT_EQ(size, 40);

    // The profile lives in sectors 1 and 2: read it whole, change it, write
    // it back, and read it again.
    std::vector<Bytes> profile(2);
    for (std::uint16_t s = 0; s < 2; ++s) {
        ASSERT_TRUE(
            read_sector(*mouse.feature, static_cast<std::uint16_t>(1 + s), size, profile[s]));
        EXPECT_EQ(profile[s], mouse.memory->sector(static_cast<std::uint16_t>(1 + s)));
    }
    for (auto& sector : profile) {
        for (auto& b : sector) {
            // XOR with the nonzero 0x5A changes every byte, so a sector that was not written back
            // cannot match.
            b = static_cast<Byte>(b ^ 0x5A);
        }
    }
    for (std::uint16_t s = 0; s < 2; ++s) {
        ASSERT_TRUE(write_sector(*mouse.feature, static_cast<std::uint16_t>(1 + s), profile[s]));
    }
    // One committed write for each MemoryWriteEnd.
    EXPECT_EQ(mouse.memory->committed_writes(), 2);
    for (std::uint16_t s = 0; s < 2; ++s) {
        Bytes again;
        ASSERT_TRUE(read_sector(*mouse.feature, static_cast<std::uint16_t>(1 + s), size, again));
        EXPECT_EQ(again, profile[s]);
        EXPECT_EQ(mouse.memory->sector(static_cast<std::uint16_t>(1 + s)), profile[s]);
    }
    // Sector 0 was never written, and it is expected to differ from the changed first profile
    // sector.
    EXPECT_NE(mouse.memory->sector(0), profile[0]) << "other sectors untouched";
}

// These ranges are refused by the simulated device: 30 + 16 passes the 40-byte end, sector 9 lies
// beyond the four sectors, 0xFFF0 + 0x20 runs past 0xFFFF, and 8 + 33 = 41 exceeds 40; none
// commits a write.
TEST(OnboardProfilesSimulated, OffsetsOutsideASectorAreTheDevicesToRefuse) {
    SimulatedMouse mouse;
    Bytes block;
    EXPECT_FALSE(mouse.feature->MemoryRead(1, 30, block)) << "16 bytes from 30 pass the end";
    // The device's refusal arrives as Vxp20InvalidArgument in the last error.
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20InvalidArgument);
    EXPECT_FALSE(mouse.feature->MemoryRead(9, 0, block));
    EXPECT_FALSE(mouse.feature->MemoryWriteStart(1, 0xFFF0, 0x20));
    EXPECT_FALSE(mouse.feature->MemoryWriteStart(1, 8, 33));
    EXPECT_EQ(mouse.memory->committed_writes(), 0);
}

// pump_unsolicited delivers the device's unsolicited reports, so the probe sees the profile change
// and then the resolution change, and the getters read back the values set.
TEST(OnboardProfilesSimulated, ActiveProfileAndResolutionChangesAreAnnounced) {
    struct Probe : EventProbe<Profiles::Report> {
        std::vector<std::string> calls;
        void onProfileActivated(Profiles::ProfileId p) override {
            calls.push_back("profile " + std::to_string(p));
        }
        void onActiveProfileResolutionChanged(int r) override {
            calls.push_back("resolution " + std::to_string(r));
        }
    };
    SimulatedMouse mouse;
    Probe probe;
    probe.attach(mouse.feature);
    ASSERT_TRUE(mouse.feature->SetActiveProfile(Profiles::ProfileId{3}));
    ASSERT_TRUE(mouse.feature->SetActiveProfileResolution(4));
    mouse.device->pump_unsolicited();
    Profiles::ProfileId profile{};
    ASSERT_TRUE(mouse.feature->GetActiveProfile(profile));
    EXPECT_EQ(profile, 3u);
    int resolution = 0;
    ASSERT_TRUE(mouse.feature->GetActiveProfileResolution(resolution));
    EXPECT_EQ(resolution, 4);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"profile 3", "resolution 4"}));
}

} // namespace
} // namespace ffbtest::features
