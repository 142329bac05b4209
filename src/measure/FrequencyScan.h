#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vsm {

// The frequency-scan test mode: a number of measurements at each frequency
// from a start to an end frequency in equal steps, the end included.
class FrequencyScan {
  public:
    // Reads "SCANF,f1,f2,df,n" test-mode data. nullopt when the text asks for
    // no scan; an error text in `refusal` when it asks for one that cannot run
    // (a step of 0 or less, a missing or bad number).
    static std::optional<FrequencyScan> Parse(std::string_view testModeData, std::string* refusal);

    FrequencyScan(double f1, double f2, double df, double perFrequency);

    double Start() const { return f1_; }
    double End() const { return f2_; }
    // The frequency measured now.
    double Current() const { return f1_ + static_cast<double>(step_) * df_; }
    bool Finished() const { return finished_; }
    // Counts one measurement; true when it moved to the next frequency
    // (false also when the scan has just finished).
    bool CountMeasurement();
    // Measurements per frequency.
    double PerFrequency() const { return n_; }

  private:
    double f1_, f2_, df_, n_;
    long steps_ = 0;  // index of the last frequency
    long step_ = 0;
    double activeN_ = 0;
    bool finished_ = false;
};

}  // namespace vsm
