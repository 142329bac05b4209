/*
 * Tests the socketcand text protocol layer. An ElementReader splits a byte stream into "< word
 * args >" elements, and Format/Parse pairs handle send, frame and error elements. Each test feeds
 * text through Append and then Next, so the parsers only ever see elements the reader produced.
 * The formatter tests close the loop by parsing their own output back. Bad input surfaces as
 * ProtocolError, while an element that is not yet complete yields nullopt.
 */
#include <gtest/gtest.h>

#include "canlib/SocketcandProtocol.h"

namespace vsm::can::socketcand {
namespace {

// Drains the reader until Next returns nullopt. A ProtocolError from Next propagates to the
// caller, which the garbage test relies on.
std::vector<Element> ReadAll(ElementReader& r) {
    std::vector<Element> out;
    while (auto e = r.Next()) out.push_back(*e);
    return out;
}

TEST(SocketcandElements, ArriveWholeWhateverThePiecesAndBlanks) {
    // Four elements, some separated by a newline or two spaces. Whitespace between elements is
    // ignored, so the count must stay 4 at every cut.
    const std::string stream = "< hi >< ok >\n< frame 58A 12.000345 4308 >  < echo >";
    // Every split point: a TCP stream keeps no message boundaries.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        // A fresh reader per cut, so text left over from one split cannot hide a fault in the
        // next.
        ElementReader r;
        r.Append(stream.substr(0, cut));
        // The first half may end mid-element. The reader must keep that partial text and return
        // the element only once the second Append completes it.
        auto got = ReadAll(r);
        r.Append(stream.substr(cut));
        for (auto& e : ReadAll(r)) got.push_back(e);
        ASSERT_EQ(got.size(), 4u) << "cut at " << cut;
        EXPECT_EQ(got[0], (Element{"hi", {}}));
        EXPECT_EQ(got[2], (Element{"frame", {"58A", "12.000345", "4308"}}));
        EXPECT_EQ(got[3].word, "echo");
        // After all four elements, nothing may remain buffered, including the blanks between them.
        EXPECT_TRUE(r.Empty());
    }
}

TEST(SocketcandElements, GarbageIsAnErrorNotSkipped) {
    // Text outside brackets, a '<' inside an open element, an element with no word, and junk in
    // front of a valid element: each must throw rather than be skipped.
    for (const char* text : {"hello", "< frame 1 < ok >", "<  >", "x< hi >"}) {
        ElementReader r;
        r.Append(text);
        EXPECT_THROW(ReadAll(r), ProtocolError) << text;
    }
    ElementReader unclosed;
    // kMaxElement characters after "< frame " with no closing '>' go past the limit, so Next
    // throws instead of buffering without bound.
    unclosed.Append("< frame " + std::string(ElementReader::kMaxElement, '1'));
    EXPECT_THROW(unclosed.Next(), ProtocolError);
    ElementReader pending;
    pending.Append("< frame 123");
    EXPECT_EQ(pending.Next(), std::nullopt);  // not yet garbage: the rest may come
}

TEST(SocketcandSend, FormsRoundTripThroughTheParser) {
    // FormatSend writes each data byte as two uppercase hex digits.
    const CanFrame standard = CanFrame::Make(0x60A, {0x40, 0x08, 0x10, 0, 0, 0, 0, 0});
    EXPECT_EQ(FormatSend(standard), "< send 60A 8 40 08 10 00 00 00 00 00 >");
    CanFrame extended = CanFrame::Make(0x1AAAAAAA, {0x01, 0xF1});
    extended.extended = true;
    EXPECT_EQ(FormatSend(extended), "< send 1AAAAAAA 2 01 F1 >");
    CanFrame remote;
    remote.id = 0x70A;
    remote.dlc = 1;
    remote.rtr = true;
    // A remote frame uses the word sendrtr and carries only its length, no bytes.
    EXPECT_EQ(FormatSend(remote), "< sendrtr 70A 1 >");
    CanFrame empty = CanFrame::Make(0x080, {});
    for (const CanFrame& f : {standard, extended, remote, empty}) {
        ElementReader r;
        r.Append(FormatSend(f));
        // Parsing the formatted text must give back an equal frame, including the extended and rtr
        // flags.
        EXPECT_EQ(ParseSend(*r.Next()), f) << FormatSend(f);
    }
}

TEST(SocketcandSend, ReadsWhatOtherClientsWriteAndRejectsTheRest) {
    struct Case {
        const char* text;
        std::optional<CanFrame> frame;  // nullopt: a ProtocolError
    };
    // 0x123 fits in 11 bits, so only the eight-digit form in the table makes ParseSend set
    // extended.
    CanFrame ext = CanFrame::Make(0x00000123, {});
    ext.extended = true;
    const Case cases[] = {
        // Unpadded hex bytes, as python-can writes them.
        {"< send 60A 8 40 8 10 0 0 0 0 0 >", CanFrame::Make(0x60A, {0x40, 8, 0x10, 0, 0, 0, 0, 0})},
        {"< send 123 0 >", CanFrame::Make(0x123, {})},
        {"< send 5 1 ff >", CanFrame::Make(0x5, {0xFF})},
        {"< send 00000123 0 >", ext},      // 8 digits: extended, as the daemon decides
        {"< send 800 0 >", std::nullopt},  // beyond 11 bits
        {"< send 123 9 1 2 3 4 5 6 7 8 9 >", std::nullopt},
        {"< send 123 2 01 >", std::nullopt},     // fewer bytes than the length
        {"< send 123 1 01 02 >", std::nullopt},  // more
        {"< send 123 1 100 >", std::nullopt},
        {"< send 12G 0 >", std::nullopt},
        {"< send 123 >", std::nullopt},
        {"< send 123 x >", std::nullopt},
        {"< sendrtr 123 2 01 02 >", std::nullopt},
    };
    for (const Case& c : cases) {
        ElementReader r;
        r.Append(c.text);
        // Each text is one complete element, so Next is dereferenced without a check; ParseSend
        // alone decides success or ProtocolError.
        const Element e = *r.Next();
        if (c.frame)
            EXPECT_EQ(ParseSend(e), *c.frame) << c.text;
        else
            EXPECT_THROW(ParseSend(e), ProtocolError) << c.text;
    }
}

TEST(SocketcandFrame, AsTheDaemonWritesAndReadsBack) {
    const CanFrame f = CanFrame::Make(0x58A, {0x43, 0x08, 0x10, 0x00});
    // 1700000000 s plus 45 µs. FormatFrame prints whole seconds, a dot and six microsecond digits:
    // "1700000000.000045".
    const Duration t = std::chrono::seconds(1700000000) + std::chrono::microseconds(45);
    EXPECT_EQ(FormatFrame(f, t), "< frame 58A 1700000000.000045 43081000 >");
    // A short id is zero-padded to three digits (0x80 becomes "080"). An empty data field still
    // takes its place, which leaves two spaces before '>'.
    EXPECT_EQ(FormatFrame(CanFrame::Make(0x80, {}), t), "< frame 080 1700000000.000045  >");
    CanFrame remote;
    remote.id = 0x70A;
    remote.dlc = 1;
    remote.rtr = true;
    // Remote frames use the word rtr and put the length where the data would be.
    EXPECT_EQ(FormatFrame(remote, t), "< rtr 70A 1700000000.000045 1 >");
    CanFrame ext = f;
    ext.extended = true;
    ext.id = 0x1FFFFFFF;
    for (const CanFrame& c : {f, CanFrame::Make(0x80, {}), remote, ext}) {
        ElementReader r;
        r.Append(FormatFrame(c, t));
        // ParseFrame returns both the frame and its timestamp, and both must match what was
        // formatted.
        const ReceivedFrame got = ParseFrame(*r.Next());
        EXPECT_EQ(got.frame, c);
        EXPECT_EQ(got.time, t);
    }
}

TEST(SocketcandFrame, ReadsTheDocumentedSpacedFormAndRejectsBadOnes) {
    ElementReader r;
    // Six elements in one stream: data as spaced byte pairs, and a time with one fractional digit.
    // Then come four to reject: a non-numeric time, three hex digits, nine bytes, and seven
    // fractional digits.
    r.Append(
        "< frame 123 23.424242 11 22 33 44 >< frame 123 23.4 >< frame 123 x 11 >"
        "< frame 123 1.0 123 >< frame 123 1.0 112233445566778899 >< frame 123 1.1234567 >");
    const ReceivedFrame spaced = ParseFrame(*r.Next());
    EXPECT_EQ(spaced.frame, CanFrame::Make(0x123, {0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(spaced.time, std::chrono::seconds(23) + std::chrono::microseconds(424242));
    // "23.4" reads as 23 s 400 ms, so a short fraction is scaled to microseconds rather than taken
    // as a count of them.
    EXPECT_EQ(ParseFrame(*r.Next()).time, std::chrono::milliseconds(23400));
    for (int i = 0; i < 4; ++i) EXPECT_THROW(ParseFrame(*r.Next()), ProtocolError) << i;
}

TEST(SocketcandErrorFrame, BusOffAndRestartOnly) {
    // Parses one error element into a bus state, or nullopt when it maps to none.
    const auto parse = [](const char* text) {
        ElementReader r;
        r.Append(text);
        return ParseErrorFrame(*r.Next());
    };
    EXPECT_EQ(parse("< error 040 12.5 >"), CanBusState::BusOff);
    EXPECT_EQ(parse("< error 100 12.5 >"), CanBusState::ErrorActive);
    // An error class that maps to no state, or an error element whose argument is not a number,
    // gives nullopt rather than throwing.
    EXPECT_EQ(parse("< error 004 12.5 >"), std::nullopt);
    EXPECT_EQ(parse("< error unknown command >"), std::nullopt);
}

}  // namespace
}  // namespace vsm::can::socketcand
