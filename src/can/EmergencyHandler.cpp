/*
 * Reacts to the emergencies of CAN modules. It polls each registered module's pending count, reads
 * the module's emergency record over SDO, and logs the described text with repeats collapsed. When
 * the emergency is one of the motor-fault positions of the motor node, it switches the motor off
 * and stops whatever is running. The module list, fault actions and fault positions sit behind one
 * mutex and are copied out before use. motorFault_ is an atomic state shared by OnEmergencyObject,
 * which marks a fault as 2, and HandleMotorFault, which moves it to 3 so that only one caller
 * acts.
 */
#include "can/EmergencyHandler.h"

#include <cstring>

#include "can/CanBytes.h"
#include "can/CanNodeNumbers.h"
#include "can/CanStatus.h"
#include "can/EmergencyText.h"
#include "can/ISdoAccess.h"
#include "controller/IControllerChannel.h"
#include "core/NoValue.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

namespace vsm {
namespace {

// The motor-fault positions mean "none" at 0.
bool AmongFaultEmergencies(const std::array<int, 4>& positions, int number) {
    // Zero and negative numbers never match, so unused positions set to 0 cannot flag an
    // emergency.
    if (number <= 0) return false;
    for (int p : positions)
        if (p == number) return true;
    return false;
}

}  // namespace

EmergencyHandler::EmergencyHandler(EmergencyHandlerInputs in)
    : sdo_(in.sdo),
      delay_(std::move(in.delay)),
      status_(in.status),
      nodes_(in.nodes),
      trace_(in.trace),
      run_(in.run),
      controller_(in.controller),
      boxes_(in.boxes) {}

void EmergencyHandler::SetEmergencyModules(std::vector<IEmergencyModule*> modules) {
    std::lock_guard lock(registryMutex_);
    modules_ = std::move(modules);
}
void EmergencyHandler::SetMotorFaultActions(IMotorFaultActions* actions) {
    std::lock_guard lock(registryMutex_);
    actions_ = actions;
}
void EmergencyHandler::SetMotorFaultEmergencies(std::array<int, 4> positions) {
    std::lock_guard lock(registryMutex_);
    motorFaultEmergencies_ = positions;
}

void EmergencyHandler::OnEmergencyObject(int node, std::uint16_t code, std::uint8_t number) {
    std::array<int, 4> faultEmergencies;
    {
        std::lock_guard lock(registryMutex_);
        faultEmergencies = motorFaultEmergencies_;
    }
    // Code 0xFF00 from the motor node with a listed number marks a fault (state 2), but only from
    // state 0, so a fault already being handled (state 3) is not reset.
    if (code == 0xFF00 && node == nodes_.motor.load() &&
        AmongFaultEmergencies(faultEmergencies, number)) {
        int expected = 0;
        motorFault_.compare_exchange_strong(expected, 2);
    }
}

int EmergencyHandler::PollEmergencies(int mode) {
    std::vector<IEmergencyModule*> modules;
    {
        std::lock_guard lock(registryMutex_);
        modules = modules_;
    }
    int passes = 0;
    bool pending = true;
    // Sweeps all modules again while any reported pending emergencies. passes counts each module
    // with a pending count, so one sweep may add several and the total can pass
    // kMaxEmergencyPasses before the loop test stops it.
    while (pending && passes < kMaxEmergencyPasses) {
        pending = false;
        for (IEmergencyModule* m : modules) {
            if (!m->Present()) continue;
            int count = 0;
            // A failed count read, or a count of zero or less, skips the module and does not keep
            // the loop going.
            if (m->ReadEmergencyCount(count) != 0 || count <= 0) continue;
            pending = true;
            ++passes;
            const int node = m->Node();
            std::array<std::uint8_t, 256> buf{};
            std::uint16_t length = 0;
            // A failed read has its line from the SDO access already.
            if (sdo_.ReadSDO(node, 0x2008, 0, length, buf) != 0) continue;
            const std::string where = "Emcy " + std::to_string(node);
            // The record needs 8 bytes: bytes 0 and 1 hold the code, read as a 16-bit value, and
            // byte 2 holds the emergency number.
            if (length < 8) {
                ShowCanStatus(
                    status_, StatusLevel::LogOnly,
                    where + ": emergency record of " + std::to_string(length) + " bytes ignored");
                continue;
            }
            std::array<std::uint8_t, 8> record{};
            std::memcpy(record.data(), buf.data(), 8);
            const int number = record[2];
            const std::vector<std::string> texts = m->EmergencyTexts();
            // The number indexes the module's text list from 1; 0 or any number past the end is
            // logged and skipped, e.g. number 5 when the module has four texts.
            if (number == 0 || static_cast<std::size_t>(number) > texts.size()) {
                ShowCanStatus(status_, StatusLevel::LogOnly,
                              where + "," + std::to_string(number) +
                                  " ignored: the module describes emergencies 1 to " +
                                  std::to_string(texts.size()));
                continue;
            }
            std::string text = texts[static_cast<std::size_t>(number - 1)];
            // Only code 0xFF00 has its text filled in from the record's bytes.
            if (GetU16(record, 0) == 0xFF00) text = EmergencyText::Format(text, record);
            const std::string message =
                "Emcy " + std::to_string(node) + "," + std::to_string(number) + " " + text;
            // node * 256 + number is distinct for each pair because the number is one byte.
            // Repeats of the same key are only counted; the count is logged when a different
            // emergency arrives or at mode 2.
            const int key = node * 256 + number;
            if (key == lastKey_) {
                ++repeatCount_;
            } else {
                if (repeatCount_ > 0)
                    ShowCanStatus(status_, StatusLevel::LogOnly,
                                  lastText_ + ". Message repeated " + std::to_string(repeatCount_) +
                                      " times.");
                ShowCanStatus(status_, StatusLevel::LogOnly, message);
                if (trace_.On(CanTraceBit::Any)) trace_(message);
                lastKey_ = key;
                lastText_ = message;
                repeatCount_ = 0;
            }
            // The fault check runs for every record, repeats included; a non-zero mode makes it
            // quiet.
            HandleMotorFault(mode != 0, node, message, record);
        }
    }
    // If pending is still true here, the pass limit ended the loop.
    if (pending)
        ShowCanStatus(status_, StatusLevel::LogOnly,
                      "Emergency poll stopped after " + std::to_string(passes) +
                          " passes with emergencies still pending");
    // Mode 2 flushes the repeat count, so it is not held back until a different emergency arrives.
    if (mode == 2 && repeatCount_ > 0) {
        ShowCanStatus(status_, StatusLevel::LogOnly,
                      lastText_ + ". Message repeated " + std::to_string(repeatCount_) + " times.");
        repeatCount_ = 0;
    }
    return passes;
}

void EmergencyHandler::HandleMotorFault(bool quiet, int node, const std::string& /*text*/,
                                        const std::array<std::uint8_t, 8>& record) {
    // Copies are taken under the lock, so the actions and controller calls below run without
    // holding it.
    std::array<int, 4> faultEmergencies;
    IMotorFaultActions* actions;
    {
        std::lock_guard lock(registryMutex_);
        faultEmergencies = motorFaultEmergencies_;
        actions = actions_;
    }
    if (node != nodes_.motor.load() || !AmongFaultEmergencies(faultEmergencies, record[2])) return;
    // The host and the measurement thread may both react; one of them does.
    if (motorFault_.exchange(3) == 3) return;
    if (actions) actions->MotorOff();
    run_.systemReadyState = 1;
    if (controller_) {
        std::string reply;
        controller_->SendCommand("SEQSTAT?", reply);
        // The sequence is stopped unless the controller's reply starts with '0'; an empty reply
        // also sends the stop.
        if (reply.empty() || reply[0] != '0') {
            std::string ignored;
            controller_->SendCommand("SEQCTRL 0", ignored);
        }
    }
    run_.sampleLocation = NO_VALUE;
    std::string message;
    const int measuring = run_.measuringState.load();
    // Measuring states 1 and 3 stop the measurement with argument 3 and always give a message. In
    // any other state positioning is stopped, and the message appears only when the fault is not
    // quiet.
    if (measuring == 1 || measuring == 3) {
        if (actions) actions->StopMeasurement(3);
        Delay(delay_, 500);
        message = "Motor fault detected! Measuring stopped!. Option must be restarted.";
    } else {
        if (actions) actions->RaisePositioningStop();
        Delay(delay_, 500);
        if (!quiet) message = "Motor fault detected! Option must be restarted.";
    }
    // A quiet fault outside a measurement shows neither a status line nor a box; the box appears
    // only when a message-box object was given.
    if (!message.empty()) {
        status_.ShowStatus(StatusLevel::Error, message);
        if (boxes_) boxes_->ShowMessageBox(BoxLevel::Error, message, BoxButtons::Ok);
    }
}

}  // namespace vsm
