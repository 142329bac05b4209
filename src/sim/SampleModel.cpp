/*
 * Turns a SampleDescription into a model and computes the moment each model reports.
 * MakeSampleModel picks the class from the description's model field. The linear model depends
 * only on the field, and the anhysteretic curve on the field and temperature. The ensemble draws
 * its particles once from the seed, then changes their states on each Moment call, so the order of
 * calls is the field history it remembers.
 */
#include "sim/SampleModel.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vsm::sim {

SampleDescription DefaultSample() {
    return SampleDescription{};
}

double LinearSample::Moment(double fieldOe, double /*temperatureK*/) {
    return chi_ * fieldOe;
}

double AnhystereticSample::Curve(double fieldOe, double temperatureK) {
    // Zero field gives exactly 0. Otherwise h is floored at 1 Oe so the 2*h division stays finite
    // for tiny fields, and copysign puts the field's sign back at the end.
    if (fieldOe == 0) return 0;
    const double h = std::max(std::abs(fieldOe), 1.0);
    // A negative temperature is clamped to 0, which makes sqrt(t) and so the whole moment 0.
    const double t = std::max(temperatureK, 0.0);
    const double m = 10 * (std::sqrt(4.84 * h * h + 6250000) - 2500) * 0.1 / (2 * h) *
                     std::sqrt(t) * 1.09 * std::exp(-0.2 * std::sqrt(t));
    return std::copysign(m, fieldOe);
}

double AnhystereticSample::Moment(double fieldOe, double temperatureK) {
    return scale_ * Curve(fieldOe, temperatureK);
}

EnsembleSample::EnsembleSample(const SampleDescription& d) : ms_(d.ms), chi_(d.chi) {
    std::mt19937 random(d.seed);
    std::normal_distribution<double> unit(0, 1);
    std::bernoulli_distribution coin(0.5);
    // A particle count below 1 is raised to 1, so Moment never divides by zero.
    const int n = std::max(d.particles, 1);
    particles_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Log-normal around |hc|: with hcSpread 0.3 and a draw of 1, 200 Oe becomes 200*e^0.3,
        // about 270 Oe.
        const double hc = std::abs(d.hc) * std::exp(std::abs(d.hcSpread) * unit(random));
        // hc is never negative, so each particle's up threshold (hu + hc) is at or above its down
        // threshold (hu - hc).
        const double hu = std::abs(d.huSpread) * unit(random);
        // Demagnetized: each particle starts in either state.
        particles_.push_back({hu + hc, hu - hc, coin(random)});
    }
}

double EnsembleSample::Moment(double fieldOe, double /*temperatureK*/) {
    int high = 0;
    // A particle switches only when the field crosses one of its thresholds. Between them it keeps
    // its last state, which gives the loop its hysteresis.
    for (Particle& p : particles_) {
        if (fieldOe >= p.up)
            p.high = true;
        else if (fieldOe <= p.down)
            p.high = false;
        high += p.high ? 1 : 0;
    }
    const auto n = static_cast<double>(particles_.size());
    // Maps the high count onto -ms..+ms: with 4000 particles and 3000 high, (6000-4000)/4000 =
    // 0.5, so 0.5*ms, plus the reversible chi*H.
    return ms_ * (2 * high - n) / n + chi_ * fieldOe;
}

std::unique_ptr<ISampleModel> MakeSampleModel(const SampleDescription& d) {
    switch (d.model) {
        case SampleDescription::Model::Linear:
            return std::make_unique<LinearSample>(d.chi);
        case SampleDescription::Model::Anhysteretic:
            return std::make_unique<AnhystereticSample>(d.scale);
        case SampleDescription::Model::Ensemble:
            return std::make_unique<EnsembleSample>(d);
        case SampleDescription::Model::None:
            break;
    }
    // Model::None breaks out of the switch to here and gets nullptr.
    return nullptr;
}

}  // namespace vsm::sim
