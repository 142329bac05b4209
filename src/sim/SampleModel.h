#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsm::sim {

// What a sample description file says: the model and its parameters.
struct SampleDescription {
    enum class Model { None, Linear, Anhysteretic, Ensemble };
    Model model = Model::Ensemble;
    double chi = 0;         // emu/Oe (LINEAR; ENSEMBLE's reversible part)
    double scale = 1;       // ANHYSTERETIC
    double ms = 1e-3;       // emu, ENSEMBLE saturation
    double hc = 200;        // Oe, median coercive field
    double hcSpread = 0.3;  // log-normal spread of the coercive fields (ln units)
    double huSpread = 50;   // Oe, spread of the interaction fields
    int particles = 4000;
    std::uint32_t seed = 1;
    double noise = 1e-6;             // emu rms of a 1 s average
    std::optional<double> offsetMm;  // above the holder's bottom; none: the coil file's
};

// The built-in sample of a host run without --sample: an ENSEMBLE with a
// visible loop.
SampleDescription DefaultSample();

// A sample's magnetic moment as the field and temperature go. Moment() may
// change the model's state (a hysteretic sample remembers its field
// history), so it is called once per observation. Not locked: the caller
// serializes.
class ISampleModel {
  public:
    virtual ~ISampleModel() = default;
    // emu, for the field H (Oe) and temperature T (K) at the sample now.
    virtual double Moment(double fieldOe, double temperatureK) = 0;
};

// m = chi * H.
class LinearSample final : public ISampleModel {
  public:
    explicit LinearSample(double chi) : chi_(chi) {}
    double Moment(double fieldOe, double temperatureK) override;

  private:
    double chi_;
};

// A soft magnet's anhysteretic curve with its temperature dependence, times
// `scale`.
class AnhystereticSample final : public ISampleModel {
  public:
    explicit AnhystereticSample(double scale) : scale_(scale) {}
    double Moment(double fieldOe, double temperatureK) override;
    // The curve itself (scale 1).
    static double Curve(double fieldOe, double temperatureK);

  private:
    double scale_;
};

// Independent switching particles (hysterons): each flips up when the field
// reaches its interaction field plus its coercive field and down when it falls
// to the interaction field minus the coercive field. Coercive fields are
// log-normal (median hc, spread hcSpread), interaction fields normal (spread
// huSpread). Starts demagnetized. Between two observations the field is
// taken to have moved monotonically, which is exact for hysterons.
class EnsembleSample final : public ISampleModel {
  public:
    explicit EnsembleSample(const SampleDescription& d);
    double Moment(double fieldOe, double temperatureK) override;

  private:
    struct Particle {
        double up, down;  // switching fields
        bool high;
    };
    std::vector<Particle> particles_;
    double ms_;
    double chi_;
};

// The model a description asks for; nullptr for Model::None (no sample).
std::unique_ptr<ISampleModel> MakeSampleModel(const SampleDescription& d);

}  // namespace vsm::sim
