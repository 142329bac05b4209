/*
 * Checks the CAN helpers that need no bus: SDO abort codes with their values, texts and
 * std::error_code category; the one-line text for a failed SDO and which results count as
 * retryable; conversion between CanFrame and the Linux can_frame; the errors raised when a
 * SocketCAN interface is missing or not CAN; and parsing the selection text, resolving it from the
 * command line, the VSM_CAN environment variable or the virtual default, and building the chosen
 * transport.
 */
#include <gtest/gtest.h>
#include <linux/can.h>
#include <net/if.h>

#include <cstdlib>

#include "canlib/CanSelection.h"
#include "canlib/SdoAbort.h"
#include "canlib/SocketCanTransport.h"
#include "canlib/VirtualCanBus.h"
#include "canlib/VxResult.h"

namespace vsm::can {
namespace {

TEST(SdoAbort, CodesHaveTheirCiA301ValuesAndTexts) {
    struct Case {
        SdoAbort code;
        std::uint32_t value;
        const char* text;
    };
    // Each row pins both the numeric value and the text, so changing either breaks the test.
    const Case cases[] = {
        {SdoAbort::ToggleBit, 0x05030000, "toggle bit not alternated"},
        {SdoAbort::Timeout, 0x05040000, "SDO protocol timed out"},
        {SdoAbort::UnknownCommand, 0x05040001,
         "client/server command specifier not valid or unknown"},
        {SdoAbort::OutOfMemory, 0x05040005, "out of memory"},
        {SdoAbort::WriteOnly, 0x06010001, "attempt to read a write only object"},
        {SdoAbort::ReadOnly, 0x06010002, "attempt to write a read only object"},
        {SdoAbort::NoObject, 0x06020000, "object does not exist in the object dictionary"},
        {SdoAbort::LengthTooHigh, 0x06070012,
         "data type does not match, length of service parameter too high"},
        {SdoAbort::NoSubindex, 0x06090011, "sub-index does not exist"},
        {SdoAbort::GeneralError, 0x08000000, "general error"},
        {SdoAbort::DataNotStoredDeviceState, 0x08000022,
         "data cannot be transferred or stored to the application because of the present device "
         "state"},
        {SdoAbort::NoDataAvailable, 0x08000024, "no data available"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<std::uint32_t>(c.code), c.value);
        EXPECT_EQ(SdoAbortText(c.code), c.text);
    }
    // A code outside the table still yields text instead of failing.
    EXPECT_EQ(SdoAbortText(0x12345678u), "unknown abort code");
    // Converting to std::error_code yields a message of the hex code followed by its text.
    const std::error_code ec = SdoAbort::Timeout;
    EXPECT_EQ(ec.message(), "0x05040000 SDO protocol timed out");
    EXPECT_STREQ(ec.category().name(), "CANopen SDO");
}

TEST(VxResult, FailureLinesCarryNodeObjectAndReason) {
    // SdoFailed and SdoAborted both print "aborted:" with the abort code's text; other results
    // print "failed:" with the result's text and its number in parentheses.
    EXPECT_EQ(DescribeSdoFailure(10, 0x2001, 0, VxResult::SdoFailed, 0x05040000),
              "node 10: SDO 0x2001/0 aborted: 0x05040000 SDO protocol timed out");
    EXPECT_EQ(DescribeSdoFailure(8, 0x6004, 1, VxResult::SdoAborted, 0x06020000),
              "node 8: SDO 0x6004/1 aborted: 0x06020000 object does not exist in the object "
              "dictionary");
    EXPECT_EQ(DescribeSdoFailure(8, 0x1008, 0, VxResult::NotInitialized, 0),
              "node 8: SDO 0x1008/0 failed: interface not initialized (4)");
    // 10 is the SdoAborted result seen in the fake's tests; both it and -38 are retryable, while
    // an empty queue is not.
    EXPECT_TRUE(IsRetryable(10));
    EXPECT_TRUE(IsRetryable(-38));
    EXPECT_FALSE(IsRetryable(VxResult::QueueEmpty));
}

TEST(SocketCanFraming, EncodeAndDecodeRoundTrip) {
    struct Case {
        CanFrame frame;
        canid_t rawId;
    };
    CanFrame ext = CanFrame::Make(0x1ABCDEF0, {1, 2});
    ext.extended = true;
    // An RTR frame has no data but keeps dlc 1; the round trip must preserve the dlc apart from
    // the data bytes.
    CanFrame rtr = CanFrame::Make(0x70A, {});
    rtr.rtr = true;
    rtr.dlc = 1;
    // The raw id carries the extended or RTR flag OR-ed onto the identifier, and len mirrors dlc.
    const Case cases[] = {
        {CanFrame::Make(0x60A, {0x40, 0x08, 0x10, 0x00, 0, 0, 0, 0}), 0x60A},
        {CanFrame::Make(0x000, {0x01, 0x00}), 0x000},
        {CanFrame::Make(0x7FF, {}), 0x7FF},
        {ext, 0x1ABCDEF0 | CAN_EFF_FLAG},
        {rtr, 0x70A | CAN_RTR_FLAG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToString(c.frame));
        can_frame raw;
        EncodeSocketCanFrame(c.frame, raw);
        EXPECT_EQ(raw.can_id, c.rawId);
        EXPECT_EQ(raw.len, c.frame.dlc);
        const auto back = DecodeSocketCanFrame(raw);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.frame);
    }
}

TEST(SocketCanFraming, DecodeRejectsErrorFramesAndOverlongLengths) {
    can_frame raw{};
    // Error frames are never decoded as data, whatever their length.
    raw.can_id = CAN_ERR_FLAG | 0x4;
    raw.len = 8;
    EXPECT_FALSE(DecodeSocketCanFrame(raw).has_value());
    raw.can_id = 0x181;
    // A length above 8 is rejected rather than clamped.
    raw.len = 9;
    EXPECT_FALSE(DecodeSocketCanFrame(raw).has_value());
    raw.len = 3;
    raw.data[3] = 0xAA;  // past the length: never copied
    const auto f = DecodeSocketCanFrame(raw);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->data[3], 0);
}

TEST(SocketCanTransport, OpeningAMissingInterfaceSaysWhich) {
    ManualClock clock;
    // The interface name is picked so that no real interface has it; the error message must repeat
    // it.
    SocketCanTransport t("vsmnocan7", clock);
    try {
        t.Open();
        FAIL() << "opened a missing interface";
    } catch (const CanTransportError& e) {
        EXPECT_NE(std::string(e.what()).find("socketcan:vsmnocan7: no network interface named "
                                             "'vsmnocan7'"),
                  std::string::npos)
            << e.what();
    }
    // Sending on a transport that failed to open returns false instead of throwing.
    EXPECT_FALSE(t.Send(CanFrame::Make(0x80, {})));
}

TEST(SocketCanTransport, OpeningANonCanInterfaceIsAClearError) {
    // Depends on the host's loopback interface, so the test is skipped where there is none.
    if (if_nametoindex("lo") == 0) GTEST_SKIP() << "no loopback interface";
    ManualClock clock;
    SocketCanTransport t("lo", clock);
    try {
        t.Open();
        FAIL() << "opened lo as a CAN interface";
    } catch (const CanTransportError& e) {
        EXPECT_EQ(std::string(e.what()), "socketcan:lo: 'lo' is not a CAN interface");
    }
}

TEST(CanSelection, ParsesTheAcceptedFormsOnly) {
    using K = CanSelection::Kind;
    struct Case {
        const char* text;
        bool ok;
        CanSelection expected;
    };
    // The keyword is matched case-insensitively with surrounding spaces trimmed; an empty name, a
    // slash, an over-long name or a bare name without the prefix all throw invalid_argument.
    const Case cases[] = {
        {"virtual", true, {K::Virtual, ""}},
        {" Virtual ", true, {K::Virtual, ""}},
        {"socketcan:can0", true, {K::SocketCan, "can0"}},
        {"SocketCAN:vcan1", true, {K::SocketCan, "vcan1"}},
        {"socketcan:", false, {}},
        {"socketcan:a/b", false, {}},
        {"socketcan:waytoolonginterfacename", false, {}},
        {"can0", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.ok) {
            EXPECT_EQ(ParseCanSelection(c.text), c.expected);
        } else {
            EXPECT_THROW(ParseCanSelection(c.text), std::invalid_argument);
        }
    }
    // ToString gives back the canonical text form.
    EXPECT_EQ(ParseCanSelection("socketcan:can0").ToString(), "socketcan:can0");
}

TEST(CanSelection, CommandLineThenEnvironmentThenVirtual) {
    // The environment is process-wide, so the value is saved here and restored at the end for the
    // tests that follow.
    const char* saved = std::getenv("VSM_CAN");
    const std::string keep = saved ? saved : "";
    ::setenv("VSM_CAN", "socketcan:can3", 1);
    EXPECT_EQ(ResolveCanSelection(std::nullopt).interfaceName, "can3");
    // A command-line value wins over VSM_CAN.
    EXPECT_EQ(ResolveCanSelection(std::string("virtual")).kind, CanSelection::Kind::Virtual);
    ::unsetenv("VSM_CAN");
    // With neither source set, the selection falls back to virtual.
    EXPECT_EQ(ResolveCanSelection(std::nullopt).kind, CanSelection::Kind::Virtual);
    if (saved) ::setenv("VSM_CAN", keep.c_str(), 1);
}

TEST(CanSelection, MakesTheSelectedTransport) {
    ManualClock clock;
    VirtualCanBus bus(clock);
    EXPECT_EQ(MakeCanTransport(ParseCanSelection("virtual"), &bus, clock)->Name(), "virtual");
    EXPECT_EQ(MakeCanTransport(ParseCanSelection("socketcan:can0"), nullptr, clock)->Name(),
              "socketcan:can0");
    // The virtual transport needs a bus; a null bus is rejected.
    EXPECT_THROW(MakeCanTransport(ParseCanSelection("virtual"), nullptr, clock),
                 std::invalid_argument);
}

}  // namespace
}  // namespace vsm::can
