// Reply matching, device error replies, the VLP fragmented transfer and the
// liveness ping of portix::DeviceRequest.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "device/DeviceRequest.hpp"
#include "features/framework/DeviceErrorCodes.hpp"
#include "tests/common/Eventually.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Bytes = std::vector<Byte>;

// Grows `b` with zero bytes to at least `n` bytes and never shortens it: a 5-byte report becomes
// 20 bytes, and a 25-byte one stays 25. Padding lets reports be compared at match positions that
// lie beyond their written bytes.
Bytes padded(Bytes b, std::size_t n = 20) {
    b.resize(std::max(b.size(), n), 0);
    return b;
}

// Puts the frame first and the match positions second, then passes them to the DeviceRequest
// constructor in its own order. The defaults are protocol 3, no options and cache mode 0.
std::shared_ptr<DeviceRequest> make_request(Bytes frame, std::vector<std::uint32_t> positions = {},
                                            int protocol = 3, unsigned options = 0,
                                            int cache_mode = 0) {
    return std::make_shared<DeviceRequest>(frame, cache_mode, std::move(positions), protocol,
                                           options);
}

// One row of the matching table: `request`, `positions` and `options` build the request with
// protocol 3, `report` is passed to `matches`, and `matches` is the expected answer.
struct MatchCase {
    const char* what;
    Bytes request;
    std::vector<std::uint32_t> positions;
    unsigned options;
    Bytes report;
    bool matches;
};

// The first row shows that a report ID of 0x11 still answers a request sent with 0x10. Device
// index, feature index and function/software byte must be equal. Match positions count from just
// after the 4-byte header, so position 2 compares byte 6, and any side that is too short reads as
// zero there.
TEST(DeviceRequestMatching, ReportsAnswerRequestsByHeaderAndMatchPositions) {
    const Bytes q{0x10, 0xFF, 0x02, 0x1A, 0x00, 0x00, 0x00};
    // In the VXP error rows, byte 2 is 0xFF or 0x8F, and bytes 3 and 4 must echo request bytes 2
    // and 3. A receiver's index 0 answers a request to 0xFF but not one to 1. In fragmented rows,
    // position 0 on the first reply fragment is read one byte later, after the control byte.
    const MatchCase cases[] = {
        {"same header", q, {}, 0, padded({0x11, 0xFF, 0x02, 0x1A, 0x55}), true},
        {"other feature index", q, {}, 0, padded({0x10, 0xFF, 0x03, 0x1A}), false},
        {"other software id", q, {}, 0, padded({0x10, 0xFF, 0x02, 0x1B}), false},
        {"other device index", q, {}, 0, padded({0x10, 0x01, 0x02, 0x1A}), false},
        {"empty report", q, {}, 0, {}, false},
        {"empty request", {}, {}, 0, padded({0x10, 0xFF, 0x02, 0x1A}), false},
        {"echo at the match position",
         {0x10, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x5A},
         {2},
         0,
         padded({0x10, 0xFF, 0x00, 0x11, 0x07, 0x08, 0x5A}),
         true},
        {"no echo at the match position",
         {0x10, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x5A},
         {2},
         0,
         padded({0x10, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x5B}),
         false},
        {"a position past both ends reads as zero on both sides",
         {0x10, 0xFF, 0x00, 0x11},
         {40},
         0,
         {0x10, 0xFF, 0x00, 0x11, 0x01},
         true},
        {"a position past the end of a short report reads as zero",
         {0x10, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x5A},
         {2},
         0,
         {0x10, 0xFF, 0x00, 0x11, 0x00},
         false},
        {"VXP 2.0 error reply for the request",
         q,
         {7},
         0,
         padded({0x11, 0xFF, 0xFF, 0x02, 0x1A, 0x05}),
         true},
        {"VXP 2.0 error reply for another function",
         q,
         {},
         0,
         padded({0x11, 0xFF, 0xFF, 0x02, 0x2A, 0x05}),
         false},
        {"VXP 1.0 error reply",
         {0x10, 0x01, 0x81, 0x02, 0x00},
         {},
         0,
         {0x10, 0x01, 0x8F, 0x81, 0x02, 0x03, 0x00},
         true},
        {"VXP 1.0 error reply of a receiver for device index 0xFF",
         {0x10, 0xFF, 0x81, 0x02, 0x00},
         {},
         0,
         {0x10, 0x00, 0x8F, 0x81, 0x02, 0x03, 0x00},
         true},
        {"VXP 1.0 error reply from index 0 for a request to index 1",
         {0x10, 0x01, 0x81, 0x02, 0x00},
         {},
         0,
         {0x10, 0x00, 0x8F, 0x81, 0x02, 0x03, 0x00},
         false},
        {"fragmented: first reply fragment compares after the control byte",
         {0x13, 0xFF, 0x01, 0x12, 0x34},
         {0},
         8,
         padded({0x13, 0xFF, 0x01, 0x12, 0xE0, 0x34}),
         true},
        {"fragmented: first reply fragment with another echo",
         {0x13, 0xFF, 0x01, 0x12, 0x34},
         {0},
         8,
         padded({0x13, 0xFF, 0x01, 0x12, 0xE0, 0x35}),
         false},
        {"fragmented: continuation fragments carry nothing to compare",
         {0x13, 0xFF, 0x01, 0x12, 0x34},
         {0},
         8,
         padded({0x13, 0xFF, 0x01, 0x12, 0x61, 0x99}),
         true},
    };
    // Every row is checked even after a failure, and SCOPED_TRACE names that row in the message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = make_request(c.request, c.positions, 3, c.options);
        EXPECT_EQ(r->matches(c.report), c.matches);
    }
}

// The first three fields are the arguments of `device_error_code`, and `code` is the code it must
// return.
struct ErrorCase {
    unsigned error_index;
    int protocol;
    unsigned error_byte;
    ErrorCode code;
};

// The rows show how a table is chosen. Error index 0x8F uses the VXP 1.0 table whatever the
// protocol. Error index 0xFF uses the Arbalest table only under protocol 4, and the VXP 2.0 table
// under protocols 2, 3 and 5.
TEST(DeviceErrorCodes, TheThreeTablesMapEveryErrorByte) {
    const ErrorCase cases[] = {
        {0x8F, 3, 0, ErrorCode::Vxp10Success},
        {0x8F, 3, 1, ErrorCode::Vxp10InvalidSubid},
        {0x8F, 3, 3, ErrorCode::Vxp10InvalidValue},
        {0x8F, 4, 7, ErrorCode::Vxp10Busy},
        {0x8F, 5, 12, ErrorCode::Vxp10WrongPinCode},
        {0x8F, 3, 13, ErrorCode::Vxp10UnknownError},
        {0x8F, 3, 255, ErrorCode::Vxp10UnknownError},
        {0xFF, 3, 0, ErrorCode::Vxp20NoError},
        {0xFF, 3, 5, ErrorCode::Vxp20NotAllowed},
        {0xFF, 5, 7, ErrorCode::Vxp20InvalidFunctionId},
        {0xFF, 3, 9, ErrorCode::Vxp20Unsupported},
        {0xFF, 3, 10, ErrorCode::Vxp20UnknownError},
        {0xFF, 2, 2, ErrorCode::Vxp20InvalidArgument},
        {0xFF, 4, 0, ErrorCode::ArbppNoError},
        {0xFF, 4, 5, ErrorCode::ArbppInvalidParam},
        {0xFF, 4, 9, ErrorCode::ArbppBusy},
        {0xFF, 4, 12, ErrorCode::ArbppMalformed},
        {0xFF, 4, 13, ErrorCode::ArbppUnknownError},
        {0xFF, 4, 14, ErrorCode::ArbppNotAuthorized},
        {0xFF, 4, 15, ErrorCode::ArbppUnknownError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.error_index) + "/" + std::to_string(c.protocol) + "/" +
                     std::to_string(c.error_byte));
        EXPECT_EQ(device_error_code(c.error_index, c.protocol, c.error_byte), c.code);
    }
    // Every byte of each table, against the arithmetic of the code blocks.
    for (unsigned e = 0; e < 256; ++e) {
        // The expected enum values run in blocks. For example, VXP 1.0 byte 3 gives 8 + 3 = 11 and
        // byte 13 gives 21; VXP 2.0 byte 5 gives 49. The Arbalest table sends 14 to 107
        // (ArbppNotAuthorized in the table above), and 13 and every byte from 15 up to 108.
        const int v10 = e <= 12 ? 8 + static_cast<int>(e) : 21;
        const int v20 = e <= 9 ? 44 + static_cast<int>(e) : 54;
        const int arb = e <= 12 ? 94 + static_cast<int>(e) : (e == 14 ? 107 : 108);
        EXPECT_EQ(static_cast<int>(vxp10_error_code(e)), v10) << e;
        EXPECT_EQ(static_cast<int>(vxp20_error_code(e)), v20) << e;
        EXPECT_EQ(static_cast<int>(arbpp_error_code(e)), arb) << e;
    }
}

// Each row is checked twice: once for the last error set by `error_from_response`, and once for
// the exception carried by the completed future.
TEST(DeviceRequestErrors, ErrorRepliesBecomeTheLastErrorWithTheErrorByte) {
    struct Case {
        const char* what;
        int protocol;
        Bytes reply;
        bool ok;
        ErrorCode code;
        std::uint32_t sys;
        Bytes payload;
    } cases[] = {
        {"VXP 2.0 error",
         3,
         padded({0x11, 0xFF, 0xFF, 0x02, 0x1A, 0x05}),
         false,
         ErrorCode::Vxp20NotAllowed,
         5,
         {}},
        {"the same reply on an Arbalest device",
         4,
         padded({0x11, 0xFF, 0xFF, 0x02, 0x1A, 0x05}),
         false,
         ErrorCode::ArbppInvalidParam,
         5,
         {}},
        {"VXP 1.0 error",
         3,
         {0x10, 0x00, 0x8F, 0x81, 0x02, 0x03, 0x00},
         false,
         ErrorCode::Vxp10InvalidValue,
         3,
         {}},
        {"error byte 0 is still a failure",
         3,
         padded({0x11, 0xFF, 0xFF, 0x02, 0x1A, 0x00}),
         false,
         ErrorCode::Vxp20NoError,
         0,
         {}},
        {"busy Arbalest device tells when to retry",
         4,
         padded({0x11, 0xFF, 0xFF, 0x02, 0x1A, 0x09, 0x12, 0x34, 0x56}),
         false,
         ErrorCode::ArbppBusy,
         9,
         {0x12, 0x34}},
        {"busy reply of seven bytes",
         4,
         {0x11, 0xFF, 0xFF, 0x02, 0x1A, 0x09, 0x12},
         false,
         ErrorCode::ArbppBusy,
         9,
         {0x12, 0x00}},
        {"error reply without its error byte",
         3,
         {0x11, 0xFF, 0xFF, 0x02, 0x1A},
         false,
         ErrorCode::Vxp20NoError,
         0,
         {}},
        {"a normal reply",
         3,
         padded({0x11, 0xFF, 0x02, 0x1A, 0x05}),
         true,
         ErrorCode::Success,
         0,
         {}},
        {"a reply shorter than 4 bytes is no error",
         3,
         {0x11, 0xFF, 0xFF},
         true,
         ErrorCode::Success,
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = make_request({0x10, 0xFF, 0x02, 0x1A, 0, 0, 0}, {}, c.protocol);
        // A stale error with system code 77 is set first. This proves that `error_from_response`
        // overwrites the last error on every reply, even on success, where the code becomes
        // Success with system code 0.
        set_last_error(ErrorCode::Failure, "stale", 77);
        r->set_response(c.reply);
        // The result is true only for a reply that is not an error. The system code is the error
        // byte. The busy Arbalest payload is the two bytes after that byte, and a missing one
        // reads as zero, so a seven-byte reply gives {0x12, 0x00}.
        EXPECT_EQ(r->error_from_response(), c.ok);
        const auto error = last_error_status();
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.sys, c.sys);
        EXPECT_EQ(error.detail, nullptr);
        EXPECT_EQ(error.payload, c.payload);

        // The request is marked completed before `complete` is called. The future then resolves
        // with the raw reply, or throws a PortixException with the same code, system code and
        // payload.
        r->mark_completed();
        r->complete();
        auto f = r->response_future();
        if (c.ok) {
            EXPECT_EQ(get_in_time(f), c.reply);
        } else {
            try {
                get_in_time(f);
                ADD_FAILURE() << "no exception";
            } catch (const PortixException& e) {
                EXPECT_EQ(e.status().code, c.code);
                EXPECT_EQ(e.status().sys, c.sys);
                EXPECT_EQ(e.status().payload, c.payload);
            }
        }
    }
}

// A status set on the request wins over a matching reply. Once `clear_status` removes it, the same
// reply counts as success.
TEST(DeviceRequestErrors, TheRequestsOwnFailureComesFirst) {
    auto r = make_request({0x10, 0xFF, 0x02, 0x1A});
    r->set_response(padded({0x10, 0xFF, 0x02, 0x1A}));
    r->set_status(ErrorCode::NoResponse);
    EXPECT_FALSE(r->error_from_response());
    EXPECT_EQ(last_error_status().code, ErrorCode::NoResponse);
    r->clear_status();
    EXPECT_TRUE(r->error_from_response());

    // `store_last_error` copies the thread's last error into the request. Completing the request
    // then fails `wait`, restores Abandoned as the last error, and throws the matching exception
    // type.
    set_last_error(ErrorCode::Abandoned, nullptr, 0);
    r->store_last_error();
    r->complete();
    EXPECT_FALSE(r->wait());
    EXPECT_EQ(last_error_status().code, ErrorCode::Abandoned);
    EXPECT_THROW(get_in_time(r->response_future()), PortixExceptionAbandoned);
}

TEST(DeviceRequest, CacheModeDescribeAndHelpers) {
    // The three requests ask for cache mode 1. The one whose function byte is 0x81 reports 0,
    // while the one with 0x01 and the 2-byte frame keep 1.
    EXPECT_EQ(make_request({0x10, 0xFF, 0x81, 0x11}, {}, 3, 0, 1)->cache_mode(), 0);
    EXPECT_EQ(make_request({0x10, 0xFF, 0x01, 0x11}, {}, 3, 0, 1)->cache_mode(), 1);
    EXPECT_EQ(make_request({0x10, 0xFF}, {}, 3, 0, 1)->cache_mode(), 1);

    Bytes long_frame;
    for (int i = 0; i < 40; ++i) {
        long_frame.push_back(static_cast<Byte>(0xA0 + i));
    }
    // `describe` writes at most 32 bytes in hex, each pair followed by a space except the last: 32
    // × 3 − 1 = 95 characters, ending at 0xA0 + 31 = 0xBF.
    const auto text = make_request(long_frame)->describe();
    EXPECT_EQ(text.size(), 95u);
    EXPECT_EQ(text.substr(0, 8), "A0 A1 A2");
    EXPECT_EQ(text.substr(text.size() - 2), "BF");
    EXPECT_EQ(make_request({0x0A, 0xFF})->describe(), "0A FF");

    auto r = make_request({0x10, 0xFF, 0x02, 0x1A, 0x01, 0x02});
    EXPECT_EQ(r->parameters(), (Bytes{0x01, 0x02}));
    // Only the low nibble of byte 3 changes, so 0x1A becomes 0x1C; the function nibble stays the
    // same.
    r->set_software_id(0x0C);
    ASSERT_GE(r->request_bytes().size(), 4u);
    EXPECT_EQ(r->request_bytes()[3], 0x1C);
    auto newer = make_request({0x10, 0xFF, 0x02, 0x1A, 0x07});
    // The request takes on the bytes of `newer`. `parameters` then reports what follows the 4-byte
    // header.
    r->adopt_request_bytes(*newer);
    EXPECT_EQ(r->parameters(), (Bytes{0x07}));
    EXPECT_EQ(r->state(), 0);
    // The `mark_*` calls return whether the step had already been taken. The first call therefore
    // returns false and the second true, while `state` moves from 0 to 1 to 2.
    EXPECT_FALSE(r->mark_started());
    EXPECT_EQ(r->state(), 1);
    EXPECT_FALSE(r->mark_taken());
    EXPECT_TRUE(r->mark_taken());
    EXPECT_FALSE(r->mark_completed());
    EXPECT_TRUE(r->mark_completed());
    EXPECT_EQ(r->state(), 2);
    EXPECT_EQ(r->response_payload(), Bytes{});
    r->response_buffer(6);
    EXPECT_EQ(r->response().size(), 6u);
}

// Returns the header 0x13 0xFF 0x03 0x15 followed by the parameter bytes 1, 2, … up to
// `parameter_count`.
Bytes vlp_request(std::size_t parameter_count) {
    Bytes frame{0x13, 0xFF, 0x03, 0x15};
    for (std::size_t i = 0; i < parameter_count; ++i) {
        frame.push_back(static_cast<Byte>(i + 1));
    }
    return frame;
}

// The report length is 64, so each fragment is 65 bytes: 4 header bytes, one control byte and 60
// parameters. The 130 parameters therefore split as 60, 60 and 10. Under report type 3 the first
// byte goes out as 0x14.
TEST(DeviceRequestFragments, A134ByteRequestGoesOutInThreeFragments) {
    auto r = make_request(vlp_request(130), {}, 5, kOptionFragmented);
    r->set_fragmentation(3, 64, 1);
    EXPECT_EQ(r->report_type(), 3);
    EXPECT_EQ(r->fragment_window(), 1u);

    ASSERT_TRUE(r->can_send_fragment());
    const auto first = r->next_fragment();
    ASSERT_EQ(first.size(), 65u);
    // The control byte runs 0xA0, 0x21, 0x62: 0x20 with the sequence number, 0x80 on the first
    // fragment and, as 0xE0 on a lone fragment below also shows, 0x40 on the last.
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 5), (Bytes{0x14, 0xFF, 0x03, 0x15, 0xA0}));
    EXPECT_EQ(first[5], 1);
    EXPECT_EQ(first[64], 60);
    // The window is one fragment: the next waits for the acknowledgement.
    EXPECT_TRUE(r->has_more_fragments());
    EXPECT_FALSE(r->can_send_fragment());

    // The acknowledgement carrying sequence 0x20 reopens the one-fragment window but does not end
    // the response.
    r->on_response(padded({0x14, 0xFF, 0x03, 0x15, 0x20}));
    EXPECT_FALSE(r->response_complete());
    ASSERT_TRUE(r->can_send_fragment());
    const auto second = r->next_fragment();
    ASSERT_GE(second.size(), 6u);
    EXPECT_EQ(second[4], 0x21);
    EXPECT_EQ(second[5], 61);
    r->on_response(padded({0x14, 0xFF, 0x03, 0x15, 0x21}));

    ASSERT_TRUE(r->can_send_fragment());
    const auto third = r->next_fragment();
    ASSERT_EQ(third.size(), 65u);
    EXPECT_EQ(third[4], 0x62);
    EXPECT_EQ(third[5], 121);
    EXPECT_EQ(third[14], 130);
    // The last fragment carries parameters 121–130 and is filled out with 50 zero bytes to the
    // full 65.
    EXPECT_EQ(Bytes(third.begin() + 15, third.end()), Bytes(50, 0));
    EXPECT_FALSE(r->has_more_fragments());
    EXPECT_FALSE(r->can_send_fragment());

    // The answer to the last fragment opens the reply; two more fragments follow.
    r->on_response({0x14, 0xFF, 0x03, 0x15, 0x22, 0xB1, 0xB2});
    EXPECT_FALSE(r->response_complete());
    // Out of sequence: dropped.
    r->on_response({0x14, 0xFF, 0x03, 0x15, 0x25, 0xEE});
    EXPECT_FALSE(r->response_complete());
    r->on_response({0x14, 0xFF, 0x03, 0x15, 0x23, 0xB3});
    r->on_response({0x14, 0xFF, 0x03, 0x15, 0x64, 0xB4, 0xB5});
    EXPECT_TRUE(r->response_complete());
    // The reassembled response is the header followed by each fragment's payload, with the control
    // bytes removed.
    EXPECT_EQ(r->response(), (Bytes{0x14, 0xFF, 0x03, 0x15, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5}));
    EXPECT_EQ(r->response_payload(), (Bytes{0xB1, 0xB2, 0xB3, 0xB4, 0xB5}));
    r->complete();
    EXPECT_EQ(get_in_time(r->response_future()), r->response());
}

TEST(DeviceRequestFragments, WindowAndSingleFragmentRequests) {
    {
        auto r = make_request(vlp_request(1), {}, 5, kOptionFragmented);
        // A window of 0 reads as one fragment. Under report type 2 the report ID stays 0x13, and
        // the lone fragment is 21 bytes.
        r->set_fragmentation(2, 20, 0);
        EXPECT_EQ(r->fragment_window(), 1u);
        const auto only = r->next_fragment();
        ASSERT_EQ(only.size(), 21u);
        EXPECT_EQ(only[0], 0x13);
        EXPECT_EQ(only[4], 0xE0);
        EXPECT_EQ(only[5], 0x01);
        // A complete one-fragment reply.
        r->on_response(padded({0x13, 0xFF, 0x03, 0x15, 0xE0, 0x42}));
        EXPECT_TRUE(r->response_complete());
        ASSERT_FALSE(r->response_payload().empty());
        EXPECT_EQ(r->response_payload()[0], 0x42);
    }
    {
        // A request with no parameters still sends one fragment, marked both first and last
        // (0xE0).
        auto r = make_request({0x13, 0xFF, 0x00, 0x21}, {}, 5, kOptionFragmented);
        r->set_fragmentation(2, 20, 1);
        const auto first = r->next_fragment();
        ASSERT_GE(first.size(), 5u);
        EXPECT_EQ(first[4], 0xE0);
    }
    {
        // The window of four never fills here: 130 parameters at 60 per fragment make three
        // fragments. The cap of 100 only stops a loop whose window would never close.
        auto r = make_request(vlp_request(130), {}, 5, kOptionFragmented);
        r->set_fragmentation(2, 64, 4);
        int sent = 0;
        // The window is four fragments; far more means it never closes.
        while (r->can_send_fragment() && sent < 100) {
            r->next_fragment();
            ++sent;
        }
        EXPECT_EQ(sent, 3);
    }
    {
        // Without option 8 the request goes out whole and every report completes it.
        auto r = make_request({0x10, 0xFF, 0x03, 0x15, 0x01});
        // Without the option the request counts as complete before any reply arrives.
        r->set_fragmentation(1, 0, 1);
        EXPECT_EQ(r->next_fragment(), (Bytes{0x10, 0xFF, 0x03, 0x15, 0x01}));
        EXPECT_FALSE(r->has_more_fragments());
        EXPECT_TRUE(r->response_complete());
    }
    {
        // Fragmented without a report length: only the header goes out.
        auto r = make_request(vlp_request(3), {}, 5, kOptionFragmented);
        // With a report length of 0 no parameter fits, so the fragment is the bare header.
        r->set_fragmentation(2, 0, 1);
        EXPECT_EQ(r->next_fragment(), (Bytes{0x13, 0xFF, 0x03, 0x15}));
    }
}

// An error reply to the first fragment ends the transfer with two fragments still unsent. Error
// byte 7 under protocol 5 maps through the VXP 2.0 table.
TEST(DeviceRequestFragments, AnErrorReplyEndsTheTransfer) {
    auto r = make_request(vlp_request(130), {}, 5, kOptionFragmented);
    r->set_fragmentation(2, 64, 1);
    r->next_fragment();
    r->on_response(padded({0x13, 0xFF, 0xFF, 0x03, 0x15, 0x07}));
    EXPECT_TRUE(r->response_complete());
    EXPECT_FALSE(r->error_from_response());
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20InvalidFunctionId);
}

TEST(DeviceRequestPing, EachProtocolHasItsPing) {
    {
        // The arguments are the software ID, a marker and the protocol: 0x23 is function 2 with
        // software ID 3. Protocol 5 builds a fragmented ping (option 8) whose header and echoed
        // bytes 0x00–0x05 are compared at positions 0–7.
        auto ping = DeviceRequest::make_ping(3, 0xFE, 5);
        EXPECT_EQ(ping->request_bytes(),
                  (Bytes{0x13, 0xFF, 0x00, 0x23, 0xFE, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05}));
        EXPECT_EQ(ping->match_positions(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(ping->options(), 8u);
        EXPECT_EQ(ping->cache_mode(), 0);
        EXPECT_EQ(ping->protocol(), 5);
    }
    {
        // Protocol 3 sends function 1 with the marker in byte 6 and compares it at position 2.
        auto ping = DeviceRequest::make_ping(5, 0x5A, 3);
        EXPECT_EQ(ping->request_bytes(), (Bytes{0x10, 0xFF, 0x00, 0x15, 0x00, 0x00, 0x5A}));
        EXPECT_EQ(ping->match_positions(), (std::vector<std::uint32_t>{2}));
        EXPECT_EQ(ping->options(), 0u);
        EXPECT_TRUE(ping->matches(padded({0x10, 0xFF, 0x00, 0x15, 0x01, 0x02, 0x5A})));
        EXPECT_FALSE(ping->matches(padded({0x10, 0xFF, 0x00, 0x15, 0x01, 0x02, 0x5B})));
    }
    {
        // Protocol 4 puts the marker in byte 4 and compares no positions, so only the header has
        // to match.
        auto ping = DeviceRequest::make_ping(5, 0x5A, 4);
        EXPECT_EQ(ping->request_bytes(), (Bytes{0x10, 0xFF, 0x00, 0x15, 0x5A, 0x00, 0x00}));
        EXPECT_TRUE(ping->match_positions().empty());
        EXPECT_EQ(ping->cache_mode(), 0);
    }
}

} // namespace
} // namespace ffbtest::features
