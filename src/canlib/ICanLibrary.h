#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace vsm::can {

// Called by the library when something arrives; what arrived is read with the
// library's own calls, so the callback takes no arguments.
using VxCallback = std::function<void()>;

// The CAN interface library as the option calls it: the VX_* calls one for
// one, with the same arguments and 16-bit results (VxResult.h). Every call but
// VX_InitBoard and VX_TimeStamp takes the board handle from VX_InitBoard first.
//
// Threads: every call may be made from any thread, except that VX_ReleaseBoard
// must not be made from inside a callback. SDO calls block their caller until
// the node answers or the time-out passes (through the shared Clock); calls to
// different nodes proceed in parallel, calls to one node one after the other.
//
// Callbacks run on the library's own thread, one at a time, whenever
// something arrives; each drains its queue with the matching reader
// (VX_ReadPDOEx, VX_GetEmergencyObj, VX_GetEvent, VX_CheckSync) until that
// returns non-zero. A callback may make SDO calls; it should not dawdle, since
// the other three wait for it.
class ICanLibrary {
  public:
    virtual ~ICanLibrary() = default;

    // Opens the card (the transport). The four reserved arguments are 0.
    virtual std::int16_t VX_InitBoard(std::uint16_t& board, std::uint16_t reserved1 = 0,
                                      std::uint16_t reserved2 = 0, std::uint16_t reserved3 = 0,
                                      std::uint16_t reserved4 = 0) = 0;
    // PDO, emergency, network-event and sync callbacks, in that order; an
    // empty function leaves that queue to be polled.
    virtual std::int16_t VX_DefineCallbacks(std::uint16_t board, VxCallback onPdo,
                                            VxCallback onEmergency, VxCallback onNetworkEvent,
                                            VxCallback onSync) = 0;
    // Starts reception and the library's thread. Both arguments are 0.
    virtual std::int16_t VX_InitInterface(std::uint16_t board, std::uint16_t reserved1 = 0,
                                          std::uint16_t reserved2 = 0) = 0;
    // Registers a node: (node, 401, 0, 500, 3) as the option calls it.
    virtual std::int16_t VX_AddNode(std::uint16_t board, std::uint8_t node,
                                    std::uint16_t deviceProfile, std::uint16_t reserved,
                                    std::uint16_t guardTimeMs, std::uint8_t lifeTimeFactor) = 0;
    // 0 when the node answers.
    virtual std::int16_t VX_SearchNode(std::uint16_t board, std::uint8_t node) = 0;
    // NMT start / enter pre-operational; node 0 addresses every node.
    virtual std::int16_t VX_SetOperational(std::uint16_t board, std::uint8_t node) = 0;
    virtual std::int16_t VX_SetPreOperational(std::uint16_t board, std::uint8_t node) = 0;
    virtual void VX_DeleteNode(std::uint16_t board, std::uint8_t node) = 0;

    // SDO upload. `length` holds the capacity of `data` on entry and the byte
    // count received on success. On failure `abortCode` holds the CiA 301 abort
    // code (the node's, or the one this side sent); on success it is untouched.
    // `sdoChannel` is 1, the node's default SDO server.
    virtual std::int16_t VX_ReadSDO(std::uint16_t board, std::uint8_t node, std::uint8_t sdoChannel,
                                    std::uint16_t index, std::uint8_t subindex,
                                    std::uint16_t& length, std::uint8_t* data,
                                    std::uint32_t& abortCode) = 0;
    // SDO download of `length` bytes; expedited up to 4 bytes, else segmented.
    virtual std::int16_t VX_WriteSDO(std::uint16_t board, std::uint8_t node,
                                     std::uint8_t sdoChannel, std::uint16_t index,
                                     std::uint8_t subindex, std::uint16_t length,
                                     const std::uint8_t* data, std::uint32_t& abortCode) = 0;

    // Direction 0: the node sends it and the library receives it; 1: the
    // library sends it. Called as (node, n, direction, 1, length, 7, COB-ID, 0).
    // A length above 8 is clamped to 8.
    virtual std::int16_t VX_CreatePDO(std::uint16_t board, std::uint8_t node,
                                      std::uint8_t pdoNumber, std::uint8_t direction,
                                      std::uint8_t mode, std::uint8_t length, std::uint8_t options,
                                      std::uint32_t cobId, std::uint8_t reserved) = 0;
    // Takes one received PDO. `data` is always filled to 8 bytes, zeros past
    // `length`. `timeStamp` is on the VX_TimeStamp clock. 9 when empty.
    virtual std::int16_t VX_ReadPDOEx(std::uint16_t board, std::uint8_t& node,
                                      std::uint8_t& pdoNumber, std::uint8_t& length,
                                      std::array<std::uint8_t, 8>& data, double& timeStamp) = 0;
    // Sends a PDO created with direction 1: its created length of `data`.
    virtual std::int16_t VX_WritePDO(std::uint16_t board, std::uint8_t node, std::uint8_t pdoNumber,
                                     const std::array<std::uint8_t, 8>& data) = 0;

    // Takes one emergency: node, error code, the byte after it (the module's
    // emergency number; the error register in CiA 301) and the 5 bytes after
    // that. 9 when none is left.
    virtual std::int16_t VX_GetEmergencyObj(std::uint16_t board, std::uint8_t& node,
                                            std::uint16_t& errorCode, std::uint8_t& errorByte,
                                            std::array<std::uint8_t, 5>& data) = 0;
    // Takes one network event (NetEvent below tells the four bytes). 9 when none.
    virtual std::int16_t VX_GetEvent(std::uint16_t board, std::uint8_t& a, std::uint8_t& b,
                                     std::uint8_t& c, std::uint8_t& d) = 0;
    // Takes one SYNC seen on the bus: 0 while some remain, 9 when none.
    virtual std::int16_t VX_CheckSync(std::uint16_t board) = 0;

    // Seconds on the shared clock; the time base of every PDO time stamp.
    virtual double VX_TimeStamp() = 0;
    // Stops the library's thread and closes the card. Harmless twice.
    virtual void VX_ReleaseBoard(std::uint16_t board) = 0;
};

// The four bytes of a network event: kind, node, and two details.
namespace NetEvent {
constexpr std::uint8_t BootUp = 1;          // node booted: (1, node, 0, 0)
constexpr std::uint8_t StateChanged = 2;    // heartbeat state changed: (2, node, new, old);
                                            // old is 0xFF for the first heartbeat seen
constexpr std::uint8_t QueueOverflow = 3;   // a queue dropped its oldest entry: (3, queue, 0, 0)
constexpr std::uint8_t ReceiveStopped = 4;  // the transport failed; reopening until it answers
constexpr std::uint8_t ReceiveResumed = 5;  // the transport answers again
constexpr std::uint8_t BusState = 6;        // (6, state, 0, 0): the adapter's CanBusState
constexpr std::uint8_t UnknownState = 0xFF;
// Queue numbers of QueueOverflow.
constexpr std::uint8_t PdoQueue = 1;
constexpr std::uint8_t EmergencyQueue = 2;
constexpr std::uint8_t EventQueue = 3;
constexpr std::uint8_t SyncQueue = 4;
}  // namespace NetEvent

}  // namespace vsm::can
