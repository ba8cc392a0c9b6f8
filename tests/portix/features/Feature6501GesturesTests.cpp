// Gesture descriptor (0x6501): the descriptor interpreter and the gesture
// table it builds, the requests of the operations and their groups. Expected
// bytes are worked out by hand from the wire formats.

#include <gtest/gtest.h>

#include <vector>

#include "tests/portix/features/GestureTestDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Info = IIFeature6501Gestures::GestureInfo;

// Runs the 0x6501 gesture feature against a scripted fake device that answers each descriptor
// request with a prepared chunk. The tests check the gesture table built from those chunks, the
// error code left in the last-error status, and the exact request frames sent. Operation tests
// first build a GestureDevice from GestureDef entries and read the descriptor up to gesture 1, so
// later frames come only from the call under test. Group tests show that writes made under a group
// handle are held until CommitGroup sends them in a fixed order, and that the group stays open if
// a step fails.
ErrorCode last_code() {
    return last_error_status().code;
}

// Answers each descriptor request with the next of `chunks`.
std::shared_ptr<FakeDevice> descriptor_device(const std::vector<Bytes>& chunks, bool padded) {
    // Each call builds a new device, so chunks scripted for one test or case never reach another;
    // `padded` is passed to the scripting unchanged.
    auto device = make_device();
    device->script_payloads(chunks, padded);
    return device;
}

TEST(GestureDescriptor, CodesBuildTheGestureRecord) {
    auto device = descriptor_device({{0x02, 0x12, 0x02, 0x34, 0x83, 0x56, 0x32, 0x07, 0x03, 0xAB,
                                      0x6F, 0xFF, 0x4C, 0x05, 0x91, 0x14},
                                     {0x01}},
                                    true);
    auto f = device->make<Feature6501Gestures>(0x6501, kGestureIndex);
    Info first;
    ASSERT_TRUE(f->GetGestureInfo(0, &first));
    // Every field of the first record is asserted, so a change in how the codes before the first
    // gesture are read shows up here rather than only in the second record.
    EXPECT_EQ(first.id, 0x123456u);
    EXPECT_EQ(first.prefix, 0u);
    EXPECT_TRUE(first.canEnable);
    EXPECT_TRUE(first.canDivert);
    EXPECT_FALSE(first.option10 || first.option11 || first.option12 || first.option13);
    EXPECT_EQ(first.reportType, 7u);
    // Enable bits go to gestures in table order: this first gesture gets enable bit 0 and the next
    // gets enable bit 1, as second.enableBit checks below.
    EXPECT_EQ(first.enableBit, 0u);
    EXPECT_EQ(first.divertBit, 0u);

    // Entries defined after a gesture belong to the next one: param id 7 of
    // size 2 from a 0x3 code, extra 0xAB, an extra of code 6, spec 5 of size 12.
    Info second;
    ASSERT_TRUE(f->GetGestureInfo(1, &second));
    EXPECT_EQ(second.id, 0x14u);
    EXPECT_TRUE(second.canEnable);
    EXPECT_FALSE(second.canDivert);
    EXPECT_TRUE(second.option12);
    EXPECT_EQ(second.reportType, 4u);
    EXPECT_EQ(second.enableBit, 1u);
    ASSERT_EQ(second.params.size(), 1u);
    EXPECT_EQ(second.params[0].id, 7u);
    EXPECT_EQ(second.params[0].size, 2u);
    EXPECT_EQ(second.params[0].index, 0u);
    EXPECT_TRUE(second.params[0].fromCode3);
    EXPECT_EQ(second.extra, 0xABu);
    ASSERT_EQ(second.extras.size(), 1u);
    EXPECT_EQ(second.extras[0].fromCode6, 1);
    EXPECT_EQ(second.extras[0].fromCode7, 0);
    EXPECT_EQ(second.extras[0].value, 0xFFFu);
    ASSERT_EQ(second.specs.size(), 1u);
    EXPECT_EQ(second.specs[0].id, 5u);
    EXPECT_EQ(second.specs[0].size, 12u);

    // The end code completes the table.
    set_last_error_code(ErrorCode::Success);
    // A null output is accepted, and the call still reports whether the index exists. Index 2 is
    // past the two gestures, so it fails with NoMoreItems rather than with a descriptor error.
    EXPECT_FALSE(f->GetGestureInfo(2, nullptr));
    EXPECT_EQ(last_code(), ErrorCode::NoMoreItems);
    // Exactly two reads are made: the table ends in the second chunk, and asking for index 2 after
    // that sends nothing more. The second read starts at offset 0x0008, not at the 16 bytes the
    // first chunk held.
    EXPECT_EQ(device->frames(),
              (std::vector<Bytes>{request_frame(kGestureIndex, 0, {0x00, 0x00}),
                                  request_frame(kGestureIndex, 0, {0x00, 0x08})}));
    // Descriptor reads go out with cache mode 1. The RequestFrames table shows that the operation
    // requests themselves use mode 0.
    for (const auto& r : device->requests()) {
        EXPECT_EQ(r.cache_mode, 1);
    }
}

TEST(GestureDescriptor, TemplatesApplyToLaterGestures) {
    // Param A (pushed template), gesture 1, pop; param B merged into the base;
    // gesture 2; pop with only the base left; gesture 3.
    auto device = descriptor_device({{0x21, 0x0A, 0x04, 0x02, 0x10, 0x01, 0x04, 0x03, 0x21, 0x0B,
                                      0x04, 0x00, 0x10, 0x02, 0x04, 0x03},
                                     {0x10, 0x03, 0x01}},
                                    true);
    auto f = device->make<Feature6501Gestures>(0x6501, kGestureIndex);
    std::vector<std::vector<unsigned>> ids;
    for (unsigned g = 0; g < 3; ++g) {
        Info info;
        ASSERT_TRUE(f->GetGestureInfo(g, &info));
        std::vector<unsigned> param_ids;
        for (const auto& p : info.params) {
            param_ids.push_back(p.id);
        }
        ids.push_back(param_ids);
    }
    // The first gesture sees only A, because B is merged after A's template is popped. Popping
    // when only the base is left does not drop the base, so the third gesture still carries B.
    EXPECT_EQ(ids, (std::vector<std::vector<unsigned>>{{0x0A}, {0x0B}, {0x0B}}));
}

TEST(GestureDescriptor, MalformedDescriptorsFail) {
    // `requests` is the number of descriptor frames expected before the failure is reported, and
    // `padded` is passed through to the device scripting.
    struct Case {
        const char* what;
        std::vector<Bytes> chunks;
        bool padded;
        ErrorCode code;
        std::size_t requests;
    } cases[] = {
        {"empty table", {{0x01}}, true, ErrorCode::NoMoreItems, 1},
        {"code cut at the end",
         {{0x10, 0x01, 0x21, 0x02, 0x21, 0x03, 0x21}},
         false,
         ErrorCode::CommandResponseInvalid,
         1},
        {"chunk starting with 00", {{0x00, 0x10}}, true, ErrorCode::CommandResponseTooShort, 1},
        {"empty chunk", {{}}, false, ErrorCode::CommandResponseTooShort, 1},
    };
    // Each case gets a new device and feature, so a table left half built by one failed parse
    // cannot carry into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = descriptor_device(c.chunks, c.padded);
        auto f = device->make<Feature6501Gestures>(0x6501, kGestureIndex);
        set_last_error_code(ErrorCode::Success);
        EXPECT_FALSE(f->GetGestureInfo(0, nullptr));
        EXPECT_EQ(last_code(), c.code);
        // Each malformed case fails on its first chunk without asking for a second one.
        EXPECT_EQ(device->frames().size(), c.requests);
    }
}

TEST(GestureDescriptor, StopsAfterAThousandCodes) {
    auto device = make_device();
    device->set_responder([](const RecordedRequest&) {
        return FakeOutcome::payload(Bytes(16, 0x02)); // prefixes only, never a gesture
    });
    auto f = device->make<Feature6501Gestures>(0x6501, kGestureIndex);
    EXPECT_FALSE(f->GetGestureInfo(0, nullptr));
    EXPECT_EQ(last_code(), ErrorCode::CommandResponseInvalid);
    // Each 16-byte chunk moves the request offset on by 8, so 125 chunks cover offsets 0 to 992
    // (0x03E0): 1000 codes. Reading stops there with CommandResponseInvalid instead of asking for
    // chunk 126.
    EXPECT_EQ(device->frames().size(), 125u);
    ASSERT_FALSE(device->frames().empty());
    EXPECT_EQ(device->frames().back(), request_frame(kGestureIndex, 0, {0x03, 0xE0}));
}

TEST(GestureDescriptor, DescriptorCodesByPosition) {
    GestureDevice d(std::vector<GestureDef>{{.id = 0x10, .enable = true}, {.id = 0x20}});
    int code = 0;
    // Position 1 is the second gesture, id 0x20, and the code reported for it is 0x8020: 0x8000
    // plus that id.
    EXPECT_TRUE(d.feature->GetDescriptorCode(1, &code));
    EXPECT_EQ(code, 0x8020);
    // Position 2 fails with NoMoreItems, and the output keeps its previous value 0x8020 instead of
    // being cleared.
    EXPECT_FALSE(d.feature->GetDescriptorCode(2, &code));
    EXPECT_EQ(last_code(), ErrorCode::NoMoreItems);
    EXPECT_EQ(code, 0x8020);
}

TEST(GestureDescriptor, FailedChunkIsReadAgainByTheNextOperation) {
    GestureDevice d(std::vector<GestureDef>{{.id = 0x10}});
    // The scripted device error answers only the next request, which is the first descriptor read.
    d.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(d.feature->GetGestureInfo(0, nullptr));
    // The failed chunk was not kept: the second call sends the same offset-0 request again, and
    // this time the read succeeds.
    EXPECT_TRUE(d.feature->GetGestureInfo(0, nullptr));
    EXPECT_EQ(d.device->frames(),
              (std::vector<Bytes>{request_frame(kGestureIndex, 0, {0x00, 0x00}),
                                  request_frame(kGestureIndex, 0, {0x00, 0x00})}));
}

// Gesture 0 can be enabled at bit 0; gesture 1 (two prefixes) at enable bit 1
// and divert bit 0, with an index-width spec and parameters of 2 and 1 bytes.
std::vector<GestureDef> two_gestures() {
    return {{.id = 0x14, .enable = true},
            {.id = 0x0A0B0C,
             .enable = true,
             .divert = true,
             .index_width = 8,
             .widths = Bytes{8, 8, 8, 8},
             .extra_codes = {0x2201, 0x2102}}};
}

TEST(GestureOperations, RequestFrames) {
    // `frames` lists every request the call sends, in order, and `cache_modes` gives the cache
    // mode of each of those requests.
    struct Case {
        const char* what;
        std::function<bool(Feature6501Gestures&)> call;
        std::vector<Bytes> frames;
        std::vector<int> cache_modes;
    } cases[] = {
        {"GetGestureEnabled(1)",
         [](Feature6501Gestures& f) { return f.GetGestureEnabled(1, nullptr, 0); },
         {request_frame(kGestureIndex, 1, {0x00, 0x01, 0x02})},
         {0}},
        {"SetGestureEnabled(1, true)",
         [](Feature6501Gestures& f) { return f.SetGestureEnabled(1, true, 0); },
         {request_frame(kGestureIndex, 2, {0x00, 0x01, 0x02, 0x02})},
         {0}},
        {"SetGestureEnabled(0, false)",
         [](Feature6501Gestures& f) { return f.SetGestureEnabled(0, false, 0); },
         {request_frame(kGestureIndex, 2, {0x00, 0x01, 0x01, 0x00})},
         {0}},
        {"GetGestureDiverted(1): index width and field widths first",
         [](Feature6501Gestures& f) { return f.GetGestureDiverted(1, nullptr, 0); },
         {request_frame(kGestureIndex, 5, {0x00, 0xFF}),
          request_frame(kGestureIndex, 5, {0x01, 0xFF}),
          request_frame(kGestureIndex, 3, {0x00, 0x01, 0x01})},
         {1, 1, 0}},
        {"SetGestureDiverted(1, true)",
         [](Feature6501Gestures& f) { return f.SetGestureDiverted(1, true, 0); },
         {request_frame(kGestureIndex, 5, {0x00, 0xFF}),
          request_frame(kGestureIndex, 5, {0x01, 0xFF}),
          request_frame(kGestureIndex, 4, {0x00, 0x01, 0x01, 0x01})},
         {1, 1, 0}},
        {"GetSpecValue(1)",
         [](Feature6501Gestures& f) { return f.GetSpecValue(1, nullptr, 0); },
         {request_frame(kGestureIndex, 5, {0x01, 0xFF})},
         {1}},
        {"GetParamDefault(1)",
         [](Feature6501Gestures& f) { return f.GetParamDefault(1, nullptr, 0); },
         {request_frame(kGestureIndex, 6, {0x01, 0xFF})},
         {1}},
        {"GetParam(0)",
         [](Feature6501Gestures& f) { return f.GetParam(0, nullptr, 0); },
         {request_frame(kGestureIndex, 7, {0x00, 0xFF})},
         {0}},
        {"SetParam(0, AA BB)",
         [](Feature6501Gestures& f) {
             // Parameter 0 is two bytes wide, so both value bytes are accepted. The refusal table
             // shows that a two-byte value for the one-byte parameter 1 fails with WrongSize.
             return f.SetParam(0, {0xAA, 0xBB}, 0);
         },
         {request_frame(kGestureIndex, 8, {0x00, 0xAA, 0xBB, 0xFF})},
         {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GestureDevice d(two_gestures());
        // Reading gesture 1 loads the whole descriptor. Clearing the requests afterwards leaves
        // only the frames of the call being checked.
        ASSERT_TRUE(d.feature->GetGestureInfo(1, nullptr));
        d.device->clear_requests();
        // A divert call first reads both spec values (function 5 at indexes 0 and 1) and then
        // sends its own frame. GetSpecValue(1) sends only its own spec read.
        EXPECT_TRUE(c.call(*d.feature));
        EXPECT_EQ(d.device->frames(), c.frames);
        std::vector<int> modes;
        for (const auto& r : d.device->requests()) {
            modes.push_back(r.cache_mode);
        }
        // Spec reads (functions 5 and 6) use cache mode 1, like the descriptor reads, while every
        // other operation frame uses mode 0.
        EXPECT_EQ(modes, c.cache_modes);
    }
}

TEST(GestureOperations, ValuesAreDecodedAndSized) {
    GestureDevice d(two_gestures());
    bool state = false;
    // Gesture 1 has enable bit 1, so 0x02 reads as enabled. 0xFD, which sets every bit except that
    // one, reads as disabled.
    d.bitmap_byte = 0x02;
    EXPECT_TRUE(d.feature->GetGestureEnabled(1, &state, 0));
    EXPECT_TRUE(state);
    d.bitmap_byte = 0xFD;
    EXPECT_TRUE(d.feature->GetGestureEnabled(1, &state, 0));
    EXPECT_FALSE(state);

    // Spec values come back as long as the descriptor declares them.
    d.spec_values[0] = {0x07, 0x08, 0x09};
    Bytes value;
    EXPECT_TRUE(d.feature->GetSpecValue(0, &value, 0));
    // Spec 0 is the index-width spec of 8 bits, so one byte is declared: only 0x07 of the three
    // bytes comes back.
    EXPECT_EQ(value, (Bytes{0x07}));
    d.device->script(exact_reply({0x05, 0x06, 0x07}));
    EXPECT_TRUE(d.feature->GetSpecValue(1, &value, 0));
    // Spec 1 has field widths 8, 8, 8, 8, which makes four bytes. The three-byte reply is
    // therefore padded with one zero.
    EXPECT_EQ(value, (Bytes{0x05, 0x06, 0x07, 0x00}));

    d.device->script(exact_reply({}));
    EXPECT_FALSE(d.feature->GetGestureEnabled(1, &state, 0));
    // A reply with no bytes at all is reported as too short instead of being read as a cleared
    // bitmap.
    EXPECT_EQ(last_code(), ErrorCode::CommandResponseTooShort);
}

TEST(GestureOperations, RefusalsSendNothing) {
    struct Case {
        const char* what;
        std::function<bool(Feature6501Gestures&)> call;
        ErrorCode code;
    } cases[] = {
        {"divert a gesture without divert bit",
         [](Feature6501Gestures& f) { return f.SetGestureDiverted(0, true, 0); },
         ErrorCode::NoCapability},
        {"read divert of a gesture without divert bit",
         [](Feature6501Gestures& f) { return f.GetGestureDiverted(0, nullptr, 0); },
         ErrorCode::NoCapability},
        {"enable a gesture beyond the table",
         [](Feature6501Gestures& f) { return f.SetGestureEnabled(2, true, 0); },
         ErrorCode::NoMoreItems},
        {"read enable beyond the table",
         [](Feature6501Gestures& f) { return f.GetGestureEnabled(7, nullptr, 0); },
         ErrorCode::NoMoreItems},
        {"spec index beyond the spec table",
         [](Feature6501Gestures& f) { return f.GetSpecValue(2, nullptr, 0); },
         ErrorCode::NoCapability},
        {"parameter index beyond the table",
         [](Feature6501Gestures& f) { return f.GetParam(2, nullptr, 0); }, ErrorCode::NoCapability},
        {"parameter value one byte longer",
         [](Feature6501Gestures& f) {
             return f.SetParam(1, {0x01, 0x02}, 0);
         },
         ErrorCode::WrongSize},
        {"parameter value for an index beyond the table",
         [](Feature6501Gestures& f) { return f.SetParam(200, {0x01}, 0); },
         ErrorCode::NoCapability},
        {"group never begun",
         [](Feature6501Gestures& f) { return f.GetGestureEnabled(1, nullptr, 3); },
         ErrorCode::InvalidGroupHandle},
        {"prefetch without a group",
         [](Feature6501Gestures& f) { return f.PrefetchParams(0, {0}); },
         ErrorCode::InvalidGroupHandle},
        {"commit of group 0", [](Feature6501Gestures& f) { return f.CommitGroup(0); },
         ErrorCode::InvalidGroupHandle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GestureDevice d(two_gestures());
        // The descriptor is loaded before the requests are cleared, so a refusal can be decided
        // from the known table and nothing needs to be sent.
        ASSERT_TRUE(d.feature->GetGestureInfo(1, nullptr));
        d.device->clear_requests();
        // The last-error code is reset first, so a code left by an earlier case cannot satisfy the
        // check below.
        set_last_error_code(ErrorCode::Success);
        // Missing capabilities give NoCapability, a gesture index past the table gives
        // NoMoreItems, and an unknown group handle gives InvalidGroupHandle. The spec and
        // parameter tables each hold two entries, so index 2 and index 200 are past them.
        EXPECT_FALSE(c.call(*d.feature));
        EXPECT_EQ(last_code(), c.code);
        EXPECT_TRUE(d.operation_frames().empty());
    }
}

TEST(GestureOperations, ConfigurationClaimGuardsTheWrites) {
    GestureDevice d(two_gestures());
    d.device->set_configured_result(false);
    EXPECT_FALSE(d.feature->SetGestureEnabled(0, true, 0));
    EXPECT_FALSE(d.feature->SetGestureDiverted(1, true, 0));
    EXPECT_FALSE(d.feature->SetParam(0, {0x01, 0x02}, 0));
    EXPECT_TRUE(d.operation_frames().empty());
    // Each of the three writes asks for the configured state once and stops when it is refused,
    // which gives three calls and no operation frames.
    EXPECT_EQ(d.device->set_configured_calls().size(), 3u);
}

TEST(GestureOperations, SpecPreparationRunsOnceEvenAfterAFailure) {
    GestureDevice d(two_gestures());
    ASSERT_TRUE(d.feature->GetGestureInfo(1, nullptr));
    // The device error answers the first spec read (function 5, index 0) of the next divert call.
    d.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(d.feature->GetGestureDiverted(1, nullptr, 0));
    d.device->clear_requests();
    // The retry sends only the spec 1 read and the divert read: the spec 0 read that failed is not
    // sent again.
    EXPECT_TRUE(d.feature->GetGestureDiverted(1, nullptr, 0));
    EXPECT_EQ(d.device->frames(),
              (std::vector<Bytes>{request_frame(kGestureIndex, 5, {0x01, 0xFF}),
                                  request_frame(kGestureIndex, 3, {0x00, 0x01, 0x01})}));
    d.device->clear_requests();
    EXPECT_TRUE(d.feature->GetGestureDiverted(1, nullptr, 0));
    // Once both specs have been handled, a divert read sends just its own function-3 frame.
    EXPECT_EQ(d.device->frames().size(), 1u);
}

TEST(GestureGroups, HandlesCountUpAndCommitWritesInOrder) {
    GestureDevice d(two_gestures());
    ASSERT_TRUE(d.feature->GetGestureInfo(1, nullptr));
    // Handles start at 1 and go up by one for each BeginGroup. Handle 0 is refused by CommitGroup,
    // as the refusal table shows.
    EXPECT_EQ(d.feature->BeginGroup(), 1);
    const int group = d.feature->BeginGroup();
    EXPECT_EQ(group, 2);
    EXPECT_TRUE(d.feature->SetParam(0, {0x11, 0x22}, group));
    EXPECT_TRUE(d.feature->SetGestureDiverted(1, true, group));
    EXPECT_TRUE(d.feature->SetGestureEnabled(1, false, group));
    EXPECT_TRUE(d.feature->SetGestureEnabled(0, true, group));
    // While a group is open, none of these writes reaches the device.
    EXPECT_TRUE(d.operation_frames().empty());

    Bytes value;
    // Reads made under the group return the values written to it, and they still send nothing.
    EXPECT_TRUE(d.feature->GetParam(0, &value, group));
    EXPECT_EQ(value, (Bytes{0x11, 0x22}));
    bool enabled = false;
    EXPECT_TRUE(d.feature->GetGestureEnabled(0, &enabled, group));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(d.operation_frames().empty());

    ASSERT_TRUE(d.feature->CommitGroup(group));
    // Commit does not follow call order. Enables are sent first, in gesture order (gesture 0 on,
    // then gesture 1 off). Next comes the divert, with its two spec reads. The parameter write,
    // although queued first, is sent last.
    EXPECT_EQ(d.operation_frames(),
              (std::vector<Bytes>{request_frame(kGestureIndex, 2, {0x00, 0x01, 0x01, 0x01}),
                                  request_frame(kGestureIndex, 2, {0x00, 0x01, 0x02, 0x00}),
                                  request_frame(kGestureIndex, 5, {0x00, 0xFF}),
                                  request_frame(kGestureIndex, 5, {0x01, 0xFF}),
                                  request_frame(kGestureIndex, 4, {0x00, 0x01, 0x01, 0x01}),
                                  request_frame(kGestureIndex, 8, {0x00, 0x11, 0x22, 0xFF})}));
    // A group that has been committed is gone, so its handle is refused afterwards.
    EXPECT_FALSE(d.feature->CommitGroup(group));
    EXPECT_EQ(last_code(), ErrorCode::InvalidGroupHandle);
}

TEST(GestureGroups, ReadsAreKeptInTheGroupButParamsAreReadAgain) {
    GestureDevice d(two_gestures());
    const int group = d.feature->BeginGroup();
    d.bitmap_byte = 0x03;
    // Both enabled bits and parameter 1 are read into the group here, while the bitmap byte is
    // 0x03.
    EXPECT_TRUE(d.feature->PrefetchEnabled(group, {0, 1}));
    EXPECT_TRUE(d.feature->PrefetchParams(group, {1}));
    d.device->clear_requests();
    bool enabled = false;
    EXPECT_TRUE(d.feature->GetGestureEnabled(1, &enabled, group));
    EXPECT_TRUE(enabled);
    // The enabled state is served from what the group read, with no new request.
    EXPECT_TRUE(d.device->frames().empty());
    EXPECT_TRUE(d.feature->GetParam(1, nullptr, group));
    // Prefetched parameters are not served from the group: GetParam still sends a function-7 read
    // for index 1.
    EXPECT_EQ(d.device->frames(),
              (std::vector<Bytes>{request_frame(kGestureIndex, 7, {0x01, 0xFF})}));
}

TEST(GestureGroups, FailingCommitKeepsTheGroupAndRetriesFromTheFailingStep) {
    GestureDevice d(two_gestures());
    const int group = d.feature->BeginGroup();
    // Neither gesture 5 nor 6 exists; nothing is sent for them while grouped.
    EXPECT_TRUE(d.feature->SetGestureEnabled(0, true, group));
    EXPECT_TRUE(d.feature->SetGestureDiverted(5, true, group));
    EXPECT_TRUE(d.device->frames().empty());
    // The commit fails at the divert step with NoMoreItems, the same code a direct call on a
    // missing gesture gives, and the group is kept for another commit.
    EXPECT_FALSE(d.feature->CommitGroup(group));
    EXPECT_EQ(last_code(), ErrorCode::NoMoreItems);
    d.device->clear_requests();
    // The enable step is done; the divert preparation fails again.
    EXPECT_FALSE(d.feature->CommitGroup(group));
    EXPECT_EQ(last_code(), ErrorCode::NoMoreItems);
    EXPECT_TRUE(d.operation_frames().empty());
}

} // namespace
} // namespace ffbtest::features
