#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "canlib/CanFrame.h"
#include "platform/Clock.h"

// The socketcand daemon's TCP protocol in raw mode, as text only: no sockets.
// Each message is an element "< WORD ARGS... >"; the stream carries them back
// to back, with or without blanks between.
namespace vsm::can::socketcand {

// The default port of a socketcand server.
inline constexpr std::uint16_t kDefaultPort = 29536;
// The daemon's limit on a bus name in "< open NAME >".
inline constexpr std::size_t kMaxChannelLength = 16;

// Text that breaks the protocol; the message says what was wrong.
class ProtocolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One element: its first word and the words after it.
struct Element {
    std::string word;
    std::vector<std::string> args;
    bool operator==(const Element&) const = default;
};

// Cuts a byte stream into elements, whatever the pieces it arrives in.
class ElementReader {
  public:
    // Longer than any element of raw mode ("< frame 1FFFFFFF
    // 4294967295.999999 0011223344556677 >" is 51 characters).
    static constexpr std::size_t kMaxElement = 256;

    void Append(std::string_view bytes) { buffer_.append(bytes); }
    // The next complete element, nullopt until one has arrived. Throws
    // ProtocolError for text outside an element, an element that never
    // closes, or an empty one.
    std::optional<Element> Next();
    bool Empty() const;

  private:
    std::string buffer_;
};

// "< WORD A B >".
std::string Format(const Element& element);

// "< send 60A 8 40 08 10 00 00 00 00 00 >": an extended identifier as 8 hex
// digits, a standard one as 3; "< sendrtr ID DLC >" for a remote frame.
std::string FormatSend(const CanFrame& frame);
// As the daemon writes a frame it received: "< frame 58A 12.000345
// 4308100000000000 >" (data as one run of hex digits, none for no data), or
// "< rtr ID SECONDS.MICROS DLC >". `time` is the reception time.
std::string FormatFrame(const CanFrame& frame, Duration time);

// The frame of a "send" or "sendrtr" element. Accepts what clients write:
// bytes of one or two hex digits ("8", "08"), the length in decimal.
// An identifier of 8 digits is extended, as the daemon decides. Throws
// ProtocolError with the reason.
CanFrame ParseSend(const Element& element);

// A frame the server reports: "frame" (data as one run of hex digits, or as
// separate bytes) or "rtr". Throws ProtocolError with the reason.
struct ReceivedFrame {
    CanFrame frame;
    Duration time{};
};
ReceivedFrame ParseFrame(const Element& element);

// An "< error CLASS SECONDS.MICROS >" error frame of raw mode: the bus state
// it reports (bus-off, restarted), nullopt for other errors and for an
// "< error some text >" reply.
std::optional<CanBusState> ParseErrorFrame(const Element& element);

}  // namespace vsm::can::socketcand
