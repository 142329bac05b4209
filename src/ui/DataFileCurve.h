#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vsm {

// The moment curve of a measurement data file for a live plot: the file is
// read from where the last reading stopped, so lines appended since show up
// as new points; a line still being written waits for its line end. Moment
// against field or temperature, whichever the file's points sweep (field
// unless only the temperature moves), in emu or A·m².
class DataFileCurve {
  public:
    enum class Axis { Field, Temperature };
    struct Point {
        double field, temperature, moment;  // Oe, K, emu
    };

    // Starts over with `file` (empty: none).
    void SetFile(std::filesystem::path file);
    const std::filesystem::path& File() const { return file_; }
    // Reads what was appended; true when points were added or the file
    // started over (shorter than before).
    bool Refresh();

    const std::vector<Point>& Points() const { return points_; }
    Axis XAxis() const;
    // x and y of point i as plotted: field or temperature, and the moment
    // times `emuToUu` (1 emu, 0.001 A·m²).
    double X(std::size_t i) const;
    double Y(std::size_t i, double emuToUu) const { return points_[i].moment * emuToUu; }
    std::string XTitle() const;
    static std::string YTitle(double emuToUu);
    bool HaveColumns() const { return momentColumn_ >= 0; }

  private:
    void Reset();
    void TakeLine(const std::string& line);

    std::filesystem::path file_;
    std::uintmax_t offset_ = 0;
    std::string partial_;
    bool inData_ = false;
    int fieldColumn_ = -1, temperatureColumn_ = -1, momentColumn_ = -1;
    double momentToEmu_ = 1;
    std::vector<Point> points_;
};

}  // namespace vsm
