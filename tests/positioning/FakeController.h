#pragma once

// The controller as positioning reads it: one programmable reading of the
// data items, and a record of the commands sent. Any thread.

#include <mutex>
#include <string>
#include <vector>

#include "controller/IControllerChannel.h"

namespace vsm::test {

class FakeController final : public IControllerChannel {
  public:
    FakeController() { reading_.fill(NO_VALUE); }

    void SetReading(double time, double temperature, double field) {
        std::lock_guard lock(mutex_);
        reading_[0] = time;
        reading_[2] = temperature;
        reading_[3] = field;
    }
    void SetItem(int index, double value) {
        std::lock_guard lock(mutex_);
        reading_[index] = value;
    }
    std::vector<std::string> Commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    std::vector<int> Masks() const {
        std::lock_guard lock(mutex_);
        return masks_;
    }
    // Runs after each command is recorded (e.g. to wake a waiting test).
    std::function<void(const std::string&)> onCommand;

    int SendCommand(const std::string& command, std::string& reply) override {
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(command);
        }
        reply.clear();
        if (onCommand) onCommand(command);
        return 0;
    }
    int ReadSystemStatus(int&, int&, int&, int&) override { return 1; }
    bool SequenceRunning(bool byDefault) override { return byDefault; }
    int ReadSystemData(std::int32_t mask, bool, TFields& fields, int) override {
        std::lock_guard lock(mutex_);
        masks_.push_back(mask);
        fields = reading_;
        return 0;
    }
    double ReadPressure() override { return 0.5; }

  private:
    mutable std::mutex mutex_;
    TFields reading_{};
    std::vector<std::string> commands_;
    std::vector<int> masks_;
};

}  // namespace vsm::test
