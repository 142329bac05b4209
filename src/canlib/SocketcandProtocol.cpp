/*
 * Reads and writes the text protocol of the socketcand daemon, where each message is an element of
 * the form "< word args... >". ElementReader::Next cuts one complete element at a time from
 * buffer_ and returns nullopt until the closing '>' is there. FormatSend and FormatFrame turn
 * frames into elements, and ParseSend, ParseFrame and ParseErrorFrame turn elements back into
 * frames or bus states. Parse failures throw ProtocolError, quoting a printable excerpt of the
 * offending element. Number fields are parsed strictly: the whole word must be digits of the
 * expected base.
 */
#include "canlib/SocketcandProtocol.h"

#include <linux/can/error.h>

#include <cctype>
#include <charconv>
#include <cstdio>

namespace vsm::can::socketcand {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Quotes at most 60 characters and turns non-printable bytes into '?', so binary garbage cannot
// flood an error message. Longer text is marked with "...".
std::string Shown(std::string_view text) {
    std::string s;
    for (char c : text.substr(0, 60)) s += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    if (text.size() > 60) s += "...";
    return "\"" + s + "\"";
}

// All of `text` as a hexadecimal number of at most `maxDigits` digits.
std::optional<std::uint32_t> Hex(std::string_view text, std::size_t maxDigits) {
    // The digit limit rejects over-long words, for example "1FF" when two digits are allowed. A
    // "0x" prefix stops from_chars early and fails the end check.
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::uint32_t> Decimal(std::string_view text) {
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    // The end check rejects trailing text, so "12a" is not a number.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::string Context(const Element& e) {
    return "in " + Shown(Format(e));
}

// The identifier word: 8 digits is extended (the daemon's rule), fewer a
// standard identifier that must fit 11 bits.
void ParseId(const Element& e, const std::string& word, CanFrame& f) {
    // The daemon's rule applies: "123" is a standard identifier, while "00000123" is extended with
    // the same value.
    const auto id = Hex(word, 8);
    if (!id) throw ProtocolError("bad CAN identifier " + Shown(word) + " " + Context(e));
    f.extended = word.size() == 8;
    // For example, "1FFFFFFF" is accepted as extended, but "20000000" is refused.
    if (f.extended ? *id > 0x1FFFFFFF : *id > cob::StandardIdMask)
        throw ProtocolError("CAN identifier " + word + " out of range " + Context(e));
    f.id = *id;
}

std::uint8_t ParseDlc(const Element& e, const std::string& word) {
    const auto dlc = Decimal(word);
    if (!dlc || *dlc > 8) throw ProtocolError("bad data length " + Shown(word) + " " + Context(e));
    return static_cast<std::uint8_t>(*dlc);
}

Duration ParseTime(const Element& e, const std::string& word) {
    const auto dot = word.find('.');
    const std::string_view w = word;
    // Without a dot, substr(0, npos) takes the whole word as seconds.
    const auto secs = Decimal(w.substr(0, dot));
    std::optional<std::uint32_t> micros = 0u;
    if (dot != std::string::npos) {
        const std::string_view frac = w.substr(dot + 1);
        // The fraction is padded to microseconds, so "1.5" gives 500000 µs. More than six fraction
        // digits, an empty fraction as in "1.", or empty seconds as in ".5" are all rejected.
        micros = frac.size() <= 6 ? Decimal(frac) : std::nullopt;
        if (micros)
            for (std::size_t i = frac.size(); i < 6; ++i) *micros *= 10;
    }
    if (!secs || !micros) throw ProtocolError("bad time stamp " + Shown(word) + " " + Context(e));
    return std::chrono::seconds(*secs) + std::chrono::microseconds(*micros);
}

}  // namespace

std::optional<Element> ElementReader::Next() {
    std::size_t start = 0;
    while (start < buffer_.size() && IsBlank(buffer_[start])) ++start;
    // Leading blanks are dropped. Text made only of blanks leaves the buffer empty and yields
    // nullopt.
    buffer_.erase(0, start);
    if (buffer_.empty()) return std::nullopt;
    if (buffer_[0] != '<') throw ProtocolError("garbled text " + Shown(buffer_) + ": expected '<'");
    const std::size_t close = buffer_.find('>');
    const std::size_t nested = buffer_.find('<', 1);
    // A '<' before the closing '>' means two elements overlap, or a '>' was lost.
    if (nested != std::string::npos && (close == std::string::npos || nested < close))
        throw ProtocolError("garbled text " + Shown(buffer_) + ": '<' inside an element");
    if (close == std::string::npos) {
        // An incomplete element waits for more text until it passes kMaxElement, which bounds how
        // far the buffer grows.
        if (buffer_.size() > kMaxElement)
            throw ProtocolError("garbled text " + Shown(buffer_) + ": no closing '>'");
        return std::nullopt;
    }
    const std::string inside = buffer_.substr(1, close - 1);
    // The element is removed from the buffer, so the next call starts right after it.
    buffer_.erase(0, close + 1);
    Element e;
    std::size_t i = 0;
    // Splits on blanks: "< send 123 2 AA BB >" gives word "send" and args 123, 2, AA, BB.
    while (i < inside.size()) {
        while (i < inside.size() && IsBlank(inside[i])) ++i;
        std::size_t j = i;
        while (j < inside.size() && !IsBlank(inside[j])) ++j;
        if (j > i) {
            if (e.word.empty())
                e.word = inside.substr(i, j - i);
            else
                e.args.push_back(inside.substr(i, j - i));
        }
        i = j;
    }
    if (e.word.empty()) throw ProtocolError("empty element \"<" + inside + ">\"");
    return e;
}

bool ElementReader::Empty() const {
    // Returns false while a partial element is still waiting in the buffer.
    return buffer_.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string Format(const Element& element) {
    std::string s = "< " + element.word;
    for (const auto& a : element.args) s += " " + a;
    return s + " >";
}

std::string FormatSend(const CanFrame& frame) {
    char buf[16];
    // Three digits for standard identifiers and eight for extended ones, which matches the length
    // rule in ParseId. An extended 0x5 becomes "00000005".
    std::snprintf(buf, sizeof buf, frame.extended ? "%08X" : "%03X", frame.id);
    const unsigned dlc = std::min<unsigned>(frame.dlc, 8);
    std::string s =
        std::string(frame.rtr ? "< sendrtr " : "< send ") + buf + " " + std::to_string(dlc);
    // A sendrtr carries its length but no bytes, as ParseSend requires.
    if (!frame.rtr)
        for (unsigned i = 0; i < dlc; ++i) {
            std::snprintf(buf, sizeof buf, " %02X", frame.data[i]);
            s += buf;
        }
    return s + " >";
}

std::string FormatFrame(const CanFrame& frame, Duration time) {
    // The time is written as seconds and six microsecond digits, so 1.5 s becomes "1.500000".
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time).count();
    char head[64];
    std::snprintf(head, sizeof head, frame.extended ? "%08X %lld.%06lld" : "%03X %lld.%06lld",
                  frame.id, static_cast<long long>(micros / 1000000),
                  static_cast<long long>(micros % 1000000));
    const unsigned dlc = std::min<unsigned>(frame.dlc, 8);
    if (frame.rtr) return std::string("< rtr ") + head + " " + std::to_string(dlc) + " >";
    std::string s = std::string("< frame ") + head + " ";
    char byte[4];
    // Data goes out as one run of digits: bytes 01 and A2 become "01A2".
    for (unsigned i = 0; i < dlc; ++i) {
        std::snprintf(byte, sizeof byte, "%02X", frame.data[i]);
        s += byte;
    }
    return s + " >";
}

CanFrame ParseSend(const Element& e) {
    const bool rtr = e.word == "sendrtr";
    if (!rtr && e.word != "send") throw ProtocolError("not a send command " + Context(e));
    if (e.args.size() < 2)
        throw ProtocolError("a send needs an identifier and a length " + Context(e));
    CanFrame f;
    ParseId(e, e.args[0], f);
    f.dlc = ParseDlc(e, e.args[1]);
    f.rtr = rtr;
    const std::size_t bytes = e.args.size() - 2;
    // A data frame needs exactly dlc bytes, and an rtr needs none.
    if (rtr ? bytes != 0 : bytes != f.dlc)
        throw ProtocolError("length " + e.args[1] + " but " + std::to_string(bytes) +
                            " data bytes " + Context(e));
    for (std::size_t i = 0; i < bytes; ++i) {
        // Each byte is one or two hexadecimal digits.
        const auto b = Hex(e.args[2 + i], 2);
        if (!b) throw ProtocolError("bad data byte " + Shown(e.args[2 + i]) + " " + Context(e));
        f.data[i] = static_cast<std::uint8_t>(*b);
    }
    return f;
}

ReceivedFrame ParseFrame(const Element& e) {
    ReceivedFrame r;
    if (e.word == "rtr") {
        if (e.args.size() != 3) throw ProtocolError("an rtr needs 3 words " + Context(e));
        ParseId(e, e.args[0], r.frame);
        r.time = ParseTime(e, e.args[1]);
        r.frame.rtr = true;
        r.frame.dlc = ParseDlc(e, e.args[2]);
        return r;
    }
    if (e.word != "frame") throw ProtocolError("not a frame " + Context(e));
    if (e.args.size() < 2)
        throw ProtocolError("a frame needs an identifier and a time " + Context(e));
    ParseId(e, e.args[0], r.frame);
    r.time = ParseTime(e, e.args[1]);
    // The daemon writes the data as one run of digits; its protocol text shows
    // separate bytes. Both are read.
    std::string digits;
    // Three arguments means one run of digits. Otherwise each separate byte is padded on the left
    // to two digits, so "1 A2" gives "01A2". With only two arguments, no data follows and the
    // length is 0.
    if (e.args.size() == 3) {
        digits = e.args[2];
    } else {
        for (std::size_t i = 2; i < e.args.size(); ++i) {
            if (e.args[i].size() > 2)
                throw ProtocolError("bad data byte " + Shown(e.args[i]) + " " + Context(e));
            digits += std::string(2 - e.args[i].size(), '0') + e.args[i];
        }
    }
    // The digits must come in pairs and number at most 16, which is 8 bytes.
    if (digits.size() % 2 != 0 || digits.size() > 16)
        throw ProtocolError("bad frame data " + Shown(digits) + " " + Context(e));
    // The length is taken from the digit count, not from a length word.
    r.frame.dlc = static_cast<std::uint8_t>(digits.size() / 2);
    for (std::size_t i = 0; i < r.frame.dlc; ++i) {
        const auto b = Hex(std::string_view(digits).substr(2 * i, 2), 2);
        if (!b) throw ProtocolError("bad frame data " + Shown(digits) + " " + Context(e));
        r.frame.data[i] = static_cast<std::uint8_t>(*b);
    }
    return r;
}

std::optional<CanBusState> ParseErrorFrame(const Element& e) {
    if (e.word != "error" || e.args.size() != 2) return std::nullopt;
    const auto errorClass = Hex(e.args[0], 8);
    // Only the presence of a dot in the time stamp is checked.
    if (!errorClass || e.args[1].find('.') == std::string::npos) return std::nullopt;
    // Bus-off is checked before restart. Any other error class gives nullopt.
    if (*errorClass & CAN_ERR_BUSOFF) return CanBusState::BusOff;
    if (*errorClass & CAN_ERR_RESTARTED) return CanBusState::ErrorActive;
    return std::nullopt;
}

}  // namespace vsm::can::socketcand
