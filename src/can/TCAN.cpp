/*
 * Wraps the CAN library for one interface card: opening and releasing it, node commands, SDO
 * transfers, and the four callbacks the library calls on its own thread. InitComm opens the board,
 * registers the callbacks and starts the interface, in that order; Free undoes this and raises the
 * shutting-down flag that the PDO callback checks. Every SDO goes through RawRead or RawWrite,
 * which hold transfers back while the system-ready state is 2 or more, and then through FinishSdo
 * for the trace line, the error line and the abort code. The callbacks drain the library's queues
 * until it reports nothing left, and they reach PDO receivers and the FORC capture through a
 * registry guarded by a mutex.
 */
#include "can/TCAN.h"

#include <cstdio>
#include <cstring>

#include "can/CanBytes.h"
#include "can/CanStatus.h"
#include "canlib/VxResult.h"
#include "config/SystemSettings.h"
#include "core/SimBit.h"
#include "platform/Delay.h"
#include "platform/StatusSink.h"

namespace vsm {
namespace {

// Gives at least four upper-case hex digits of the low 16 bits: 0x2050 becomes "2050" and 0x1A
// becomes "001A".
std::string Hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.4X", v & 0xFFFFu);
    return buf;
}

// The error line holds the result, then the abort buffer's eight 4-bit groups from the highest
// down, each written in decimal, then the trace text.
std::string SdoErrorLine(std::int16_t result, std::uint32_t abortBuffer, const std::string& tr) {
    std::string line = " " + std::to_string(result) + " ";
    for (int shift = 28; shift >= 0; shift -= 4)
        line += std::to_string((abortBuffer >> shift) & 0xFu);
    return line + " " + tr;
}

}  // namespace

// Members are built in declaration order, so switches_ and trace_ exist before the pieces that
// take them. The settings are applied last, once every piece can receive them.
TCAN::TCAN(TCanInputs in)
    : library_(in.library),
      status_(in.status),
      systemData_(in.systemData),
      systemReadyState_(in.systemReadyState),
      simulationFlags_(in.simulationFlags),
      optionState_(in.optionState),
      trace_(switches_, std::move(in.trace)),
      results_(switches_, trace_),
      emergencies_({*this, HostDelay(in), in.status, nodes_, trace_, in.motorFault, in.controller,
                    in.boxes}),
      emergencyTexts_(*this),
      srom_(*this, HostDelay(in), in.status),
      mapData_(*this, in.systemData, in.status) {
    UpdateSettings();
}

// The pieces' waits stop once the option state drops below 0. The lambda keeps a pointer to the
// caller's atomic, which TCanInputs requires to outlive this object.
DelayContext TCAN::HostDelay(const TCanInputs& in) {
    const std::atomic<int>* optionState = &in.optionState;
    return DelayContext{in.clock, in.loop, [optionState] { return optionState->load() < 0; }};
}

TCAN::~TCAN() {
    Free();
}

void TCAN::UpdateSettings() {
    nodes_.Update(systemData_);
    switches_.Update(systemData_);
    mapData_.UpdateDataMaps(systemData_);
}

bool TCAN::SimulatedBus() const {
    return (simulationFlags_.load() & SimBit::CanBus) != 0;
}

int TCAN::InitComm() {
    // Opening again starts afresh: whatever an earlier bring-up left is released.
    Free();
    results_.Reset();
    shuttingDown_ = false;
    DeviceName = "CAN Interface";
    SerialNumber = "N/A";
    // A simulated bus gets board handle 1 without opening a card. cardOpen_ stays false, so Free
    // releases nothing.
    if (SimulatedBus()) {
        board_ = 1;
        return 0;
    }
    std::uint16_t board = 0;
    if (library_.VX_InitBoard(board, 0, 0, 0, 0) != can::VxResult::Ok) {
        ErrorStatus(StatusLevel::Error, "Unable to initialize CAN controller (InitBoard)");
        return 1;
    }
    // From here on, a failure returns 1 with the card still marked open; it is released by the
    // next Free or InitComm.
    board_ = board;
    cardOpen_ = true;
    if (library_.VX_DefineCallbacks(
            board, [this] { OnPdoReceived(); }, [this] { OnEmergency(); },
            [this] { OnNetworkEvent(); }, [this] { OnSync(); }) != can::VxResult::Ok) {
        ErrorStatus(StatusLevel::Error, "Unable to initialize CAN controller( CallBacks)");
        return 1;
    }
    if (library_.VX_InitInterface(board, 0, 0) != can::VxResult::Ok) {
        ErrorStatus(StatusLevel::Error, "Unable to initialize CAN controller (InitInterface)");
        return 1;
    }
    interfaceUp_ = true;
    return 0;
}

int TCAN::SetOperational() {
    if (SimulatedBus()) return 0;
    const std::int16_t r = library_.VX_SetOperational(board_.load(), 0);
    if (r != can::VxResult::Ok)
        ErrorStatus(StatusLevel::Error, "Unable to initialize modules (SetOperational)");
    return r;
}

void TCAN::Free() {
    shuttingDown_ = true;
    // The handle drops to 0 before the release, so any later read of board_ sees 0.
    const std::uint16_t board = board_.exchange(0);
    // The simulation flags may have changed since the card was opened (a failed
    // bring-up simulates the bus before it frees): what was opened is released,
    // so no callback outlives this object.
    if (cardOpen_.exchange(false)) library_.VX_ReleaseBoard(board);
    interfaceUp_ = false;
}

void TCAN::AddPdoReceiver(int node, int pdo, IPdoReceiver& receiver) {
    // OnPdoReceived reads this registry on the library thread, hence the lock.
    std::lock_guard lock(registryMutex_);
    receivers_.push_back({node, pdo, &receiver});
}

void TCAN::SetForcCapture(IForcCapture* capture) {
    {
        std::lock_guard lock(registryMutex_);
        forc_ = capture;
    }
    // The result block is given the same capture pointer for its own use.
    results_.SetForcCapture(capture);
}

bool TCAN::ShuttingDown() const {
    // True when this object was freed or when the option as a whole is shutting down (state below
    // 0).
    return shuttingDown_.load() || optionState_.load() < 0;
}

void TCAN::ErrorStatus(int level, const std::string& text) {
    ShowCanStatus(status_, level, text);
}

std::int16_t TCAN::RawRead(int node, std::uint16_t index, std::uint8_t subindex,
                           std::uint16_t& length, std::array<std::uint8_t, 256>& data,
                           std::uint32_t& abortBuffer) {
    // 3 is what the caller gets while the gate holds transfers back; the length is then 0.
    std::int16_t result = 3;
    // The library receives the buffer's capacity in `got` and reports the byte count back. A
    // failed read reports length 0 to the caller.
    std::uint16_t got = static_cast<std::uint16_t>(data.size());
    if (systemReadyState_.load() < 2) {
        result = library_.VX_ReadSDO(board_.load(), static_cast<std::uint8_t>(node), 1, index,
                                     subindex, got, data.data(), abortBuffer);
        length = result == 0 ? got : 0;
    } else {
        length = 0;
    }
    return result;
}

std::int16_t TCAN::RawWrite(int node, std::uint16_t index, std::uint8_t subindex,
                            std::uint16_t length, const std::uint8_t* data,
                            std::uint32_t& abortBuffer) {
    // Same gate as RawRead: at 2 or above nothing is sent and 3 is returned.
    if (systemReadyState_.load() >= 2) return 3;
    return library_.VX_WriteSDO(board_.load(), static_cast<std::uint8_t>(node), 1, index, subindex,
                                length, data, abortBuffer);
}

std::int16_t TCAN::ReadSDO(int node, std::uint16_t index, std::uint8_t subindex,
                           std::uint16_t& length, std::array<std::uint8_t, 256>& data, bool noerr,
                           std::uint32_t* abortCode) {
    // Every transfer starts its abort buffer at kInitialAbortBuffer, so the caller sees that value
    // unless the library writes the buffer.
    std::uint32_t abortBuffer = kInitialAbortBuffer;
    const std::int16_t result = RawRead(node, index, subindex, length, data, abortBuffer);
    return FinishSdo("SdoRd:  ", node, index, subindex, length, result, abortBuffer, noerr,
                     abortCode);
}

std::int16_t TCAN::WriteSDO(int node, std::uint16_t index, std::uint8_t subindex,
                            std::uint16_t length, const std::uint8_t* data, bool noerr,
                            std::uint32_t* abortCode) {
    std::uint32_t abortBuffer = kInitialAbortBuffer;
    const std::int16_t result = RawWrite(node, index, subindex, length, data, abortBuffer);
    return FinishSdo("SdoWr:  ", node, index, subindex, length, result, abortBuffer, noerr,
                     abortCode);
}

std::int16_t TCAN::ReadModuleSDO(int node, std::uint16_t index, std::uint8_t subindex,
                                 std::uint16_t& length, std::array<std::uint8_t, 256>& data,
                                 int traceBits, const SdoValueText& valueText, bool noerr) {
    std::uint32_t abortBuffer = kInitialAbortBuffer;
    const std::int16_t result = RawRead(node, index, subindex, length, data, abortBuffer);
    // The value text is formatted only for a successful read that will be traced, and it is built
    // from the bytes just received.
    const std::string tail =
        result == 0 && valueText && trace_.On(traceBits) ? valueText(data.data(), length) : "";
    // Module transfers pass no abort-code pointer, so their callers see only the result.
    return FinishSdo("SdoRd:  ", node, index, subindex, length, result, abortBuffer, noerr, nullptr,
                     traceBits, tail);
}

std::int16_t TCAN::WriteModuleSDO(int node, std::uint16_t index, std::uint8_t subindex,
                                  std::uint16_t length, const std::uint8_t* data, int traceBits,
                                  const std::string& valueText, bool noerr) {
    std::uint32_t abortBuffer = kInitialAbortBuffer;
    const std::int16_t result = RawWrite(node, index, subindex, length, data, abortBuffer);
    return FinishSdo("SdoWr:  ", node, index, subindex, length, result, abortBuffer, noerr, nullptr,
                     traceBits, valueText);
}

// The trace line, the error line and the abort code every SDO transfer leaves.
std::int16_t TCAN::FinishSdo(const char* kind, int node, std::uint16_t index, std::uint8_t subindex,
                             std::uint16_t length, std::int16_t result, std::uint32_t abortBuffer,
                             bool noerr, std::uint32_t* abortCode, int traceBits,
                             const std::string& traceTail) {
    // Builds the common prefix, used both as the trace line and as the error line's tail; for
    // example, "SdoRd:  5 2050 3 1 " for a 1-byte read of 0x2050/3 from node 5.
    const std::string tr = kind + std::to_string(node) + " " + Hex4(index) + " " +
                           std::to_string(subindex) + " " + std::to_string(length) + " ";
    if (trace_.On(traceBits)) trace_(tr + traceTail);
    // noerr suppresses only the error line; the trace line and the abort code are still produced.
    if (result != 0 && !noerr)
        ErrorStatus(StatusLevel::LogOnly, SdoErrorLine(result, abortBuffer, tr));
    // Written on success too, so callers such as the SROM reader can test it after any result.
    if (abortCode) *abortCode = abortBuffer;
    return result;
}

std::int16_t TCAN::AddNode(int node) {
    return library_.VX_AddNode(board_.load(), static_cast<std::uint8_t>(node), 401, 0, 500, 3);
}

std::int16_t TCAN::SearchNode(int node) {
    return library_.VX_SearchNode(board_.load(), static_cast<std::uint8_t>(node));
}

std::int16_t TCAN::SetPreOperational(int node) {
    return library_.VX_SetPreOperational(board_.load(), static_cast<std::uint8_t>(node));
}

void TCAN::DeleteNode(int node) {
    library_.VX_DeleteNode(board_.load(), static_cast<std::uint8_t>(node));
}

std::int16_t TCAN::WritePDO(int node, int pdo, const std::array<std::uint8_t, 8>& data) {
    return library_.VX_WritePDO(board_.load(), static_cast<std::uint8_t>(node),
                                static_cast<std::uint8_t>(pdo), data);
}

std::int16_t TCAN::CreateCoilThermometerPdo() {
    const int node = nodes_.vsm.load();
    // The PDO identifier is 0x3C0 plus the node, so node 5 gives 0x3C5. The node is read at call
    // time, so it follows UpdateSettings.
    return library_.VX_CreatePDO(board_.load(), static_cast<std::uint8_t>(node), 11, 1, 1, 6, 7,
                                 0x3C0u + static_cast<std::uint32_t>(node), 0);
}

void TCAN::OnPdoReceived() {
    // Returns before draining while shutting down, leaving the queued PDOs in the library.
    if (ShuttingDown()) return;
    // Receivers that got at least one PDO in this drain, each listed once, for the closing
    // OnPdoBatchDone.
    std::vector<IPdoReceiver*> touched;
    for (;;) {
        std::uint8_t node = 0, pdo = 0, length = 0;
        std::array<std::uint8_t, 8> raw{};
        double timeStamp = 0;
        if (library_.VX_ReadPDOEx(board_.load(), node, pdo, length, raw, timeStamp) != 0) break;
        // A length over 8 is cut to 8. Because d starts zeroed, bytes past a short PDO's length
        // read as zero; a 3-byte PDO has d[3] to d[7] at zero.
        if (length > 8) length = 8;  // clamp, and zero-fill a short one
        std::array<std::uint8_t, 8> d{};
        std::memcpy(d.data(), raw.data(), length);
        if (trace_.On(CanTraceBit::Vsm)) {
            std::string line = "RxPDO Node " + std::to_string(node) + " PDO " +
                               std::to_string(pdo) + " Len " + std::to_string(length) + " Data ";
            for (int i = 0; i < length; ++i) line += (i ? "," : "") + std::to_string(d[i]);
            trace_(line);
        }
        // PDOs from the VSM node go only to the result block, never to registered receivers.
        if (node == nodes_.vsm.load()) {
            results_.OnPdo(pdo, d, timeStamp);
            continue;
        }
        // Field points arrive as PSU node PDO 1 and BenchEx node PDO 2: a float in bytes 0 to 3
        // and a 16-bit value in bytes 4 to 5.
        if ((node == kNodePsu && pdo == 1) || (node == nodes_.benchex.load() && pdo == 2)) {
            IForcCapture* forc;
            {
                // The pointer is copied under the lock and used outside it, so AddFieldPoint runs
                // without the registry lock held.
                std::lock_guard lock(registryMutex_);
                forc = forc_;
            }
            if (forc) forc->AddFieldPoint(timeStamp, GetF32(d, 0), GetU16(d, 4));
            continue;
        }
        std::vector<IPdoReceiver*> targets;
        {
            // Matching receivers are collected under the lock and called after it is released, so
            // OnPdo never runs with the registry lock held.
            std::lock_guard lock(registryMutex_);
            for (const Receiver& r : receivers_)
                if (r.node == node && r.pdo == pdo) targets.push_back(r.receiver);
        }
        for (IPdoReceiver* r : targets) {
            r->OnPdo(node, pdo, d, length, timeStamp);
            bool seen = false;
            for (IPdoReceiver* t : touched) seen = seen || t == r;
            if (!seen) touched.push_back(r);
        }
    }
    // A shutdown that starts during the drain skips the batch notifications.
    if (ShuttingDown()) return;
    for (IPdoReceiver* r : touched) r->OnPdoBatchDone();
}

void TCAN::OnEmergency() {
    for (;;) {
        std::uint8_t node = 0, byte = 0;
        std::uint16_t code = 0;
        std::array<std::uint8_t, 5> data{};
        // Drains every pending emergency object; the five extra data bytes are read but not passed
        // on.
        if (library_.VX_GetEmergencyObj(board_.load(), node, code, byte, data) != 0) break;
        emergencies_.OnEmergencyObject(node, code, byte);
    }
}

void TCAN::OnNetworkEvent() {
    for (;;) {
        std::uint8_t a = 0, b = 0, c = 0, d = 0;
        // Network events are only traced; the loop empties the queue even when tracing is off.
        if (library_.VX_GetEvent(board_.load(), a, b, c, d) != 0) break;
        if (trace_.On(CanTraceBit::Vsm | CanTraceBit::Motor))
            trace_("Net E:" + std::to_string(a) + " D:" + std::to_string(b) + " " +
                   std::to_string(c) + " " + std::to_string(d));
    }
}

void TCAN::OnSync() {
    // Polls until the library reports no further sync; nothing is done per sync.
    while (library_.VX_CheckSync(board_.load()) == 0) {
    }
}

}  // namespace vsm
