/*
 * Adds the "can" subcommand with three children that talk CANopen to the bus modules: nodes lists
 * the answering nodes with the name read from object 0x1008, read prints one object as hexadecimal
 * and, when printable, as text, and write sends hexadecimal bytes to one object. Each child goes
 * through Run, which builds a HostRuntime and then a CanSession on the bus chosen by --can, and
 * passes the session to the child's body. Run turns any thrown error into a "tessaly:" line on
 * stderr and exit code 1. Arguments are parsed inside the body, so a bad argument is reported only
 * after the bus has opened.
 */
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "canlib/CanOpenLibrary.h"
#include "canlib/CanSelection.h"
#include "canlib/VxResult.h"
#include "host/can/DefaultCanBus.h"
#include "host/can/EmulatorFolder.h"
#include "host/cli/CommandRegistry.h"
#include "host/cryostat/CryostatRig.h"
#include "host/cryostat/CryostatSampleEnvironment.h"

namespace vsm::cli {
namespace {

// Decimal or 0x hexadecimal, within [0, max].
long ParseNumber(const std::string& text, long max, const char* what) {
    // The input is accepted only if used ends up equal to the whole text, so "12ab" is rejected:
    // std::stol stops after "12", giving used 2 of 4.
    std::size_t used = 0;
    // Starting at -1 makes an empty text fail the range check even though its used count of 0
    // matches its length of 0.
    long v = -1;
    try {
        const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        // For example "0x1008" parses "1008" in base 16 to 4104 with used 4; the prefix is added
        // back below, so used matches the full length of 6.
        v = std::stol(hex ? text.substr(2) : text, &used, hex ? 16 : 10);
        if (hex) used += 2;
    } catch (const std::exception&) {
        // Non-numeric or out-of-range text makes std::stol throw; a used count of zero then forces
        // the rejection below.
        used = 0;
    }
    // Negative values are refused even when they parse, so "-1" fails with "bad node: "-1"".
    if (used != text.size() || v < 0 || v > max)
        throw std::invalid_argument(std::string("bad ") + what + ": \"" + text + "\"");
    return v;
}

// Whitespace is dropped first, so "01 2a" and "012A" both give the bytes {0x01, 0x2A}; an empty
// digit string or an odd number of digits is refused.
std::vector<std::uint8_t> ParseHex(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    if (digits.empty() || digits.size() % 2 != 0)
        throw std::invalid_argument("bad data: \"" + text + "\" (hexadecimal byte pairs)");
    std::vector<std::uint8_t> bytes;
    // Each pair is parsed through ParseNumber with a 0x prefix, so a pair holding a
    // non-hexadecimal character throws "bad data".
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(
            static_cast<std::uint8_t>(ParseNumber("0x" + digits.substr(i, 2), 255, "data")));
    return bytes;
}

// Formats the bytes as uppercase pairs split by single spaces, so {0x01, 0x2A} gives "01 2A"; zero
// bytes give an empty string.
std::string HexText(const std::uint8_t* d, std::size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[d[i] >> 4];
        s += digits[d[i] & 0xF];
    }
    return s;
}

// The bus of one command: the chosen transport under a CANopen master, with
// the emulated default nodes when virtual. Host thread.
class CanSession {
  public:
    // For a virtual selection, the cryostat, its sample environment and the emulated bus are built
    // first, because the transport is handed a pointer to that bus. For any other selection, bus_
    // stays null and the transport gets nullptr. Board 0 is initialised and its interface opened;
    // a nonzero result from either throws, with the library's last error text appended when there
    // is one.
    CanSession(HostRuntime& runtime, const std::optional<std::string>& choice) {
        const can::CanSelection selection = can::ResolveCanSelection(choice);
        if (selection.kind == can::CanSelection::Kind::Virtual) {
            cryostat_ = std::make_unique<Cryostat>(runtime.GetClock(),
                                                   PlatformKindOf(runtime.Options().platform));
            environment_ = std::make_unique<CryostatSampleEnvironment>(*cryostat_);
            bus_ = host::MakeEmulatedBus(runtime, environment_.get());
        }
        library_ = std::make_unique<can::CanOpenLibrary>(
            runtime.GetClock(), runtime.Status(),
            can::MakeCanTransport(selection, bus_ ? &bus_->Bus() : nullptr, runtime.GetClock()));
        if (library_->VX_InitBoard(board_, 0, 0, 0, 0) != 0 ||
            library_->VX_InitInterface(board_, 0, 0) != 0) {
            std::string why = can::CanOpenLibrary::LastErrorText();
            throw std::runtime_error("cannot open the CAN bus " + selection.ToString() +
                                     (why.empty() ? "" : ": " + why));
        }
    }
    // The destructor body runs before the members are destroyed, so the board is released while
    // the library and the bus it uses still exist.
    ~CanSession() {
        if (library_) library_->VX_ReleaseBoard(board_);
    }
    can::CanOpenLibrary& Lib() { return *library_; }
    std::uint16_t Board() const { return board_; }

  private:
    // Members are destroyed in reverse order, so library_ goes first, then the bus its transport
    // points into, then the environment and the cryostat it wraps.
    std::unique_ptr<Cryostat> cryostat_;
    std::unique_ptr<CryostatSampleEnvironment> environment_;
    std::unique_ptr<host::DefaultCanBus> bus_;
    std::unique_ptr<can::CanOpenLibrary> library_;
    std::uint16_t board_ = 0;
};

// Runs one command body; failures print and give exit code 1.
template <class Body>
void Run(HostOptions& options, int& exitCode, Body body) {
    // The runtime is built before the session, so it outlives it. An exception from either
    // constructor or from the body is caught below.
    try {
        HostRuntime runtime(options);
        CanSession session(runtime, options.can);
        exitCode = body(session);
    } catch (const std::exception& e) {
        std::cerr << "tessaly: " << e.what() << "\n";
        exitCode = 1;
    }
}

void AddCanCommand(CLI::App& app, HostOptions& options, int& exitCode) {
    auto* cmd = app.add_subcommand("can", "Talk to the modules on the CAN bus");
    // The --can option belongs to this subcommand and fills options.can, which CanSession resolves
    // when the child runs.
    cmd->add_option("--can", options.can, kCanOptionHelp);
    // Exactly one of nodes, read or write must be given.
    cmd->require_subcommand(1);

    auto* nodes = cmd->add_subcommand("nodes", "List the nodes that answer, with device names");
    nodes->callback([&options, &exitCode] {
        Run(options, exitCode, [](CanSession& s) {
            // ScanNodes returns no list only when the search could not be sent; an empty list just
            // prints nothing.
            const auto nodes = s.Lib().ScanNodes();
            if (!nodes)
                throw std::runtime_error("the node search could not be sent: " +
                                         can::CanOpenLibrary::LastErrorText());
            for (int node : *nodes) {
                std::uint8_t buf[256];
                // The length goes in as the buffer size and comes back as the number of bytes
                // read.
                std::uint16_t length = sizeof buf;
                std::uint32_t abort = 0;
                std::string name;
                // A node whose name read fails is still listed, with an empty name; trailing NUL
                // bytes of a zero-padded name are trimmed before printing.
                if (s.Lib().VX_ReadSDO(s.Board(), static_cast<std::uint8_t>(node), 1, 0x1008, 0,
                                       length, buf, abort) == 0)
                    name.assign(reinterpret_cast<const char*>(buf), length);
                while (!name.empty() && name.back() == '\0') name.pop_back();
                std::cout << node << "\t" << name << "\n";
            }
            return 0;
        });
    });

    // These are static so the captureless body lambdas can read them and so they outlive this
    // function. Read and write share them because only one child runs per invocation.
    static std::string nodeText, indexText, subText, dataText;
    auto* read = cmd->add_subcommand("read", "Read an object: NODE INDEX SUB");
    read->add_option("NODE", nodeText)->required();
    read->add_option("INDEX", indexText)->required();
    read->add_option("SUB", subText)->required();
    read->callback([&options, &exitCode] {
        Run(options, exitCode, [](CanSession& s) {
            // Node numbers are limited to 0..127, indexes to 16 bits and sub-indexes to 8 bits; a
            // value out of range throws before any SDO is sent.
            const auto node = static_cast<std::uint8_t>(ParseNumber(nodeText, 127, "node"));
            const auto index = static_cast<std::uint16_t>(ParseNumber(indexText, 0xFFFF, "index"));
            const auto sub = static_cast<std::uint8_t>(ParseNumber(subText, 255, "sub-index"));
            std::vector<std::uint8_t> buf(4096);
            // The 4096-byte buffer size goes in as the length, and the read replaces it with the
            // number of bytes received.
            std::uint16_t length = static_cast<std::uint16_t>(buf.size());
            std::uint32_t abort = 0;
            const std::int16_t r =
                s.Lib().VX_ReadSDO(s.Board(), node, 1, index, sub, length, buf.data(), abort);
            // An SDO failure is reported with its abort code through DescribeSdoFailure and
            // returns exit code 1 without throwing.
            if (r != 0) {
                std::cerr << "tessaly: " << can::DescribeSdoFailure(node, index, sub, r, abort)
                          << "\n";
                return 1;
            }
            std::cout << HexText(buf.data(), length) << "\n";
            // Trailing zero bytes are dropped for the text line only. For example, 41 42 00 prints
            // "41 42 00" and then "AB", while all-zero data prints no text line because printable
            // starts false when n is 0.
            std::size_t n = length;
            while (n > 0 && buf[n - 1] == 0) --n;
            bool printable = n > 0;
            for (std::size_t i = 0; i < n; ++i) printable = printable && std::isprint(buf[i]);
            if (printable)
                std::cout << std::string(reinterpret_cast<const char*>(buf.data()), n) << "\n";
            return 0;
        });
    });

    auto* write = cmd->add_subcommand("write", "Write an object: NODE INDEX SUB HEX");
    write->add_option("NODE", nodeText)->required();
    write->add_option("INDEX", indexText)->required();
    write->add_option("SUB", subText)->required();
    write->add_option("HEX", dataText)->required();
    write->callback([&options, &exitCode] {
        Run(options, exitCode, [](CanSession& s) {
            const auto node = static_cast<std::uint8_t>(ParseNumber(nodeText, 127, "node"));
            const auto index = static_cast<std::uint16_t>(ParseNumber(indexText, 0xFFFF, "index"));
            const auto sub = static_cast<std::uint8_t>(ParseNumber(subText, 255, "sub-index"));
            // The data is parsed before the write, so bad hexadecimal throws and nothing is sent.
            const std::vector<std::uint8_t> data = ParseHex(dataText);
            std::uint32_t abort = 0;
            const std::int16_t r =
                s.Lib().VX_WriteSDO(s.Board(), node, 1, index, sub,
                                    static_cast<std::uint16_t>(data.size()), data.data(), abort);
            if (r != 0) {
                std::cerr << "tessaly: " << can::DescribeSdoFailure(node, index, sub, r, abort)
                          << "\n";
                return 1;
            }
            // A successful write prints nothing and exits with 0.
            return 0;
        });
    });
}

// This object is constructed during static initialization and appends AddCanCommand to the shared
// registry.
const RegisterCommand registration(AddCanCommand);

}  // namespace
}  // namespace vsm::cli
