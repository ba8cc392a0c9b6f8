// Configuration profiles (0x8137): profile flags, the active profile, names
// carried as length-prefixed bytes, and the status event.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/wheel/Feature8137ConfigurationProfiles.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Profiles = IIFeature8137ConfigurationProfiles;
using Flags = Profiles::ProfileFlags;

// Feature index of the fixture's feature and of every expected frame here.
constexpr std::uint8_t kIndex = 18;
// Three profiles, names of at most twelve bytes.
const Bytes kInfo{0x03, 0x0C, 0x01, 0x02, 0x03};

// A fresh fake device and profiles feature for each case.
struct Fixture {
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<Feature8137ConfigurationProfiles> profiles =
        device->make<Feature8137ConfigurationProfiles>(0x8137, kIndex);
};

TEST(ConfigurationProfilesFeature, RequestFrames) {
    std::uint8_t b = 0;
    std::vector<Flags> flags;
    Profiles::ProfileName name;
    // Cases list the replies to script and every frame expected. setProfileName first asks for the
    // information (function 0) and only then sends its own request.
    struct Case {
        const char* operation;
        std::function<bool(Profiles&)> call;
        std::vector<Bytes> replies;
        std::vector<Bytes> frames;
        int cache_mode = 0;
    } cases[] = {
        {"getInfo",
         [&](Profiles& p) { return p.getInfo(&b, &b, &flags); },
         {kInfo},
         {request_frame(kIndex, 0)},
         1},
        {"getStatus",
         [](Profiles& p) { return p.getStatus(nullptr); },
         {{}},
         {request_frame(kIndex, 1)}},
        {"selectProfile(2)",
         [](Profiles& p) { return p.selectProfile(2); },
         {{}},
         {request_frame(kIndex, 2, {0x02})}},
        {"getProfileName(2)",
         [&](Profiles& p) { return p.getProfileName(2, &name); },
         {{}},
         {request_frame(kIndex, 3, {0x02})}},
        {"setProfileName(3, ABC)",
         [](Profiles& p) { return p.setProfileName(3, "ABC"); },
         {kInfo, {}},
         {request_frame(kIndex, 0), request_frame(kIndex, 4, {0x03, 0x03, 'A', 'B', 'C'})},
         1},
        {"setProfileName(1, twelve bytes)",
         [](Profiles& p) { return p.setProfileName(1, "Rally stage1"); },
         {kInfo, {}},
         {request_frame(kIndex, 0),
          request_frame(kIndex, 4,
                        {0x01, 0x0C, 'R', 'a', 'l', 'l', 'y', ' ', 's', 't', 'a', 'g', 'e', '1'})},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Fixture f;
        // Replies are queued in the order the requests are made.
        for (const auto& reply : c.replies) {
            f.device->script(FakeOutcome::payload(reply));
        }
        // For setProfileName(3, "ABC") the second frame is function 4 with profile 3, length 3,
        // then the bytes. The twelve-byte name carries length 0x0C, exactly the limit kInfo
        // reports.
        EXPECT_TRUE(c.call(*f.profiles));
        EXPECT_EQ(f.device->frames(), c.frames);
        // Only the first request is checked, so for setProfileName this is the information query's
        // cache mode, 1.
        EXPECT_EQ(f.device->requests().at(0).cache_mode, c.cache_mode);
    }
}

TEST(ConfigurationProfilesFeature, DecodesItsAnswers) {
    Fixture f;
    // Replies in call order: two information answers, then two status answers.
    f.device->script_payloads({kInfo, kInfo, {0x02, 0x00}, {0x01, 0x05}});
    std::uint8_t count = 0;
    std::uint8_t longest = 0;
    // flags starts with one entry to show that getInfo appends rather than replaces.
    std::vector<Flags> flags{{false, false}};
    ASSERT_TRUE(f.profiles->getInfo(&count, &longest, &flags));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(longest, 12);
    // There is one flag pair per profile, taken from the bytes after count and length. Bit 0 gives
    // the first field and bit 1 the second: 1, 2 and 3 decode as shown.
    EXPECT_EQ(flags,
              (std::vector<Flags>{{false, false}, {true, false}, {false, true}, {true, true}}))
        << "appended after what was there";
    // With count null the flags are not decoded, even though a vector is given.
    ASSERT_TRUE(f.profiles->getInfo(nullptr, &longest, &flags));
    EXPECT_EQ(flags.size(), 4u) << "no count asked for: no flags";

    Profiles::ProfileStatus status;
    // Status answers are the profile followed by the status: {0x02, 0x00} gives 2 and false, and
    // {0x01, 0x05} gives 1 and true.
    ASSERT_TRUE(f.profiles->getStatus(&status));
    EXPECT_EQ(status.profile, 2);
    EXPECT_FALSE(status.status);
    ASSERT_TRUE(f.profiles->getStatus(&status));
    EXPECT_EQ(status.profile, 1);
    EXPECT_TRUE(status.status);
}

TEST(ConfigurationProfilesFeature, DecodesNames) {
    // An answer is profile, length, then the name bytes; with length 3 the trailing 'D' is
    // ignored. Fourteen name bytes fill a long report's 16. Length 15, length 200, and two bytes
    // in a three-byte short report are all refused.
    struct Case {
        const char* what;
        FakeOutcome reply;
        bool ok;
        std::string name;
    } cases[] = {
        {"ABC", FakeOutcome::payload({0x02, 0x03, 'A', 'B', 'C', 'D'}), true, "ABC"},
        {"length 0 keeps the caller's name", FakeOutcome::payload({0x02, 0x00, 'A'}), true,
         "before"},
        {"fourteen bytes fill a long report",
         FakeOutcome::payload(
             {0x02, 14, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n'}),
         true, "abcdefghijklmn"},
        {"length 15 in a long report", FakeOutcome::payload({0x02, 15, 'A'}), false, "before"},
        {"length 200", FakeOutcome::payload({0x02, 200, 'A'}), false, "before"},
        {"length 2 in a short report", exact_reply({0x02, 0x02, 'A'}), false, "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script(c.reply);
        // The preset profile 9 and name "before" show what a refused call leaves: both untouched.
        Profiles::ProfileName name{9, "before"};
        EXPECT_EQ(f.profiles->getProfileName(2, &name), c.ok);
        EXPECT_EQ(last_error_status().code, ErrorCode::Success);
        // Length 0 succeeds yet leaves the name string as it was, while the profile is still
        // updated.
        EXPECT_EQ(name.name, c.name);
        EXPECT_EQ(name.profile, c.ok ? 2 : 9);
    }
}

// Two header bytes plus one flag byte per profile must fit the answer. Fourteen profiles make 16
// bytes and fifteen make 17. The three-byte short report holds one flag, not two.
TEST(ConfigurationProfilesFeature, RefusesFlagCountsTheAnswerCannotHold) {
    struct Case {
        const char* what;
        FakeOutcome reply;
        bool ok;
        std::size_t flags;
    } cases[] = {
        {"fourteen profiles fill a long report", FakeOutcome::payload({14, 12}), true, 14},
        {"fifteen profiles", FakeOutcome::payload({15, 12}), false, 0},
        {"255 profiles", FakeOutcome::payload({255, 12}), false, 0},
        {"two profiles in a short report", exact_reply({2, 12, 1}), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script(c.reply);
        std::uint8_t count = 0;
        std::vector<Flags> flags;
        EXPECT_EQ(f.profiles->getInfo(&count, nullptr, &flags), c.ok);
        // A refused answer appends no flags at all, not a partial list.
        EXPECT_EQ(flags.size(), c.flags);
        EXPECT_EQ(last_error_status().code, ErrorCode::Success);
    }
}

TEST(ConfigurationProfilesFeature, ProfileNamesAreCheckedBeforeTheyAreSent) {
    // setProfileName checks the profile against the count: 3 of 3 is allowed and 4 is refused. It
    // checks the name length against the longest name from the information (12 with kInfo). It
    // also holds names to the 14 bytes a request carries, even when the information reports 0xFF.
    struct Case {
        const char* what;
        Bytes info;
        std::uint8_t profile;
        std::string name;
        bool sent;
    } cases[] = {
        {"profile equal to the count", kInfo, 3, "ABC", true},
        {"profile above the count", kInfo, 4, "ABC", false},
        {"name one byte too long", kInfo, 3, std::string(13, 'x'), false},
        {"the empty name", kInfo, 1, "", true},
        {"a wheel allowing names longer than a request carries",
         {0x03, 0xFF, 0, 0, 0},
         1,
         std::string(15, 'x'),
         false},
        {"fourteen bytes fit", {0x03, 0xFF, 0, 0, 0}, 1, std::string(14, 'x'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // The information answer, then an empty reply for the name request, which is used only if
        // the name is sent.
        f.device->script_payloads({c.info, {}});
        set_last_error_code(ErrorCode::Failure);
        EXPECT_EQ(f.profiles->setProfileName(c.profile, c.name), c.sent);
        EXPECT_EQ(last_error_status().code, ErrorCode::Success);
        // A refused name sends only the information query; an accepted one sends that query and
        // the name frame.
        EXPECT_EQ(f.device->frames().size(), c.sent ? 2u : 1u);
    }
}

TEST(ConfigurationProfilesFeature, RequestFailuresPassThrough) {
    Fixture f;
    std::uint8_t b = 0;
    Profiles::ProfileName name;
    // setProfileName is listed twice. With nothing scripted, its information query (function 0)
    // fails. With kInfo given for the information step, the failure reaches its own function 4.
    expect_request_failures(
        f.device, kIndex,
        {
            {"getInfo", 0, [&] { return f.profiles->getInfo(&b, &b, nullptr); }},
            {"getStatus", 1, [&] { return f.profiles->getStatus(nullptr); }},
            {"selectProfile", 2, [&] { return f.profiles->selectProfile(1); }},
            {"getProfileName", 3, [&] { return f.profiles->getProfileName(1, &name); }},
            {"setProfileName's information", 0, [&] { return f.profiles->setProfileName(1, "A"); }},
            {"setProfileName", 4, [&] { return f.profiles->setProfileName(1, "A"); }, {kInfo}},
        });
}

// Records each status callback as "profile status" text.
class StatusEvents : public Subscriber<Profiles::Event> {
public:
    void OnStatusChanged(std::uint8_t profile, std::uint8_t status) override {
        calls.push_back(std::to_string(profile) + " " + std::to_string(status));
    }
    std::vector<std::string> calls;
};

TEST(ConfigurationProfilesFeature, StatusEventsFromTheWheelAndFromASelect) {
    const std::string label = "IFeature8137ConfigurationProfiles::Report::OnStatusChanged";
    // Besides event 0 from the wheel, a successful selectProfile(2) raises the same callback, as
    // "2 1", by itself. A select the device rejects with an error raises nothing.
    struct Case {
        const char* what;
        std::function<void(Fixture&)> act;
        std::vector<std::string> calls;
    } cases[] = {
        {"event 0",
         [](Fixture& f) {
             f.profiles->dispatch_report(0, {0x02, 0x01});
         },
         {"2 1"}},
        {"event 0 with one byte", [](Fixture& f) { f.profiles->dispatch_report(0, {0x02}); }, {}},
        {"event 1",
         [](Fixture& f) {
             f.profiles->dispatch_report(1, {0x02, 0x01});
         },
         {}},
        {"a successful select",
         [](Fixture& f) {
             f.device->script(FakeOutcome::payload({}));
             EXPECT_TRUE(f.profiles->selectProfile(2));
         },
         {"2 1"}},
        {"a failed select",
         [](Fixture& f) {
             // A device error reply makes selectProfile return false, and no status callback
             // follows.
             f.device->script(FakeOutcome::device_error(3));
             EXPECT_FALSE(f.profiles->selectProfile(2));
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        auto labels = std::make_shared<LabelExecutor>();
        StatusEvents first;
        StatusEvents second;
        // Two subscribers on one producer: each must receive every call exactly once.
        first.subscribe(f.profiles, executor(labels));
        second.subscribe(f.profiles, executor(labels));
        c.act(f);
        EXPECT_EQ(first.calls, c.calls);
        EXPECT_EQ(second.calls, c.calls);
        // Each delivery to either subscriber leaves one label, hence twice the number of calls.
        EXPECT_EQ(labels->labels().size(), 2 * c.calls.size());
        for (const auto& l : labels->labels()) {
            EXPECT_EQ(l, label);
        }
    }
}

} // namespace
} // namespace ffbtest::features
