/*
 * Reads sample description text into a SampleDescription, starting from DefaultSample() so only
 * the keys present override it. Each line loses its ';' comment and surrounding blanks. Section
 * headers open the single allowed [SAMPLE] section, and KEY = VALUE lines are checked against
 * per-key lower bounds. Any problem throws SampleFileError naming the file and line.
 * LoadSampleDescription reads the file as lines and rejoins them before parsing.
 */
#include "sim/SampleModelFile.h"

#include <cmath>
#include <functional>
#include <map>
#include <sstream>

#include "platform/NumberFormat.h"
#include "platform/TextFile.h"

namespace vsm::sim {
namespace {

using Model = SampleDescription::Model;

// Matches upper-case names only; the caller upper-cases the value, so MODEL = ensemble is
// accepted.
std::optional<Model> ModelNamed(const std::string& name) {
    if (name == "LINEAR") return Model::Linear;
    if (name == "ANHYSTERETIC") return Model::Anhysteretic;
    if (name == "ENSEMBLE") return Model::Ensemble;
    if (name == "NONE") return Model::None;
    return std::nullopt;
}

}  // namespace

SampleDescription ParseSampleDescription(std::string_view text, const std::string& name) {
    SampleDescription d = DefaultSample();
    bool haveModel = false;
    bool inSample = false;
    int lineNo = 0;
    std::istringstream in{std::string(text)};
    std::string raw;
    while (std::getline(in, raw)) {
        ++lineNo;
        const auto fail = [&](const std::string& why) {
            throw SampleFileError(name + ", line " + std::to_string(lineNo) + ": " + why);
        };
        std::string_view line = raw;
        // The comment is cut before trimming, so a ';' inside a value also ends the value.
        if (const auto semi = line.find(';'); semi != std::string_view::npos)
            line = line.substr(0, semi);
        line = Trim(line);
        // Drops a trailing carriage return left by CRLF text, then trims again.
        if (!line.empty() && line.back() == '\r') line = Trim(line.substr(0, line.size() - 1));
        if (line.empty()) continue;
        if (line.front() == '[') {
            // A repeated [SAMPLE] header just keeps the section open; any other header, in any
            // case, fails.
            if (ToUpper(line) != "[SAMPLE]") fail("unknown section " + std::string(line));
            inSample = true;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) fail("not a KEY = VALUE line: " + std::string(line));
        const std::string key = ToUpper(Trim(line.substr(0, eq)));
        const std::string value(Trim(line.substr(eq + 1)));
        // A key before the [SAMPLE] header fails only after the line has passed the KEY = VALUE
        // shape check.
        if (!inSample) fail(key + " stands outside the [SAMPLE] section");

        // lowest is the smallest accepted value. Non-finite values are rejected first, so
        // -HUGE_VAL (anything) lets every finite number through.
        const auto number = [&](double lowest) {
            const auto v = ParseDouble(value);
            if (!v || !std::isfinite(*v)) fail(key + " = " + value + " is not a number");
            if (*v < lowest) fail(key + " = " + value + " is below " + FormatGeneral(lowest));
            return *v;
        };
        const double anything = -HUGE_VAL;
        if (key == "MODEL") {
            // The whole MODEL value is upper-cased first, so NONE is accepted in any case and
            // gives no sample.
            const auto m = ModelNamed(ToUpper(value));
            if (!m) fail("MODEL = " + value + " is not LINEAR, ANHYSTERETIC, ENSEMBLE or NONE");
            d.model = *m;
            haveModel = true;
        } else if (key == "CHI") {
            d.chi = number(anything);
        } else if (key == "SCALE") {
            d.scale = number(anything);
        } else if (key == "MS") {
            d.ms = number(anything);
        } else if (key == "HC") {
            d.hc = number(0);
        } else if (key == "HC_SPREAD") {
            d.hcSpread = number(0);
        } else if (key == "HU_SPREAD") {
            d.huSpread = number(0);
        } else if (key == "PARTICLES") {
            // PARTICLES must be a whole number from 1 to 1000000: 2.5, 0 or 2000000 fail.
            const double n = number(1);
            if (n != std::floor(n) || n > 1e6)
                fail("PARTICLES = " + value + " is not 1 to 1000000");
            d.particles = static_cast<int>(n);
        } else if (key == "SEED") {
            // SEED must be whole and no larger than the std::uint32_t maximum, so the cast below
            // cannot wrap.
            const double s = number(0);
            if (s != std::floor(s) || s > 4294967295.0)
                fail("SEED = " + value + " is not a whole number");
            d.seed = static_cast<std::uint32_t>(s);
        } else if (key == "NOISE") {
            d.noise = number(0);
        } else if (key == "OFFSET") {
            d.offsetMm = number(anything);
        } else {
            fail("unknown key " + key);
        }
    }
    // A file without a MODEL key fails here even though every other key has a default, and so does
    // an empty file.
    if (!haveModel) throw SampleFileError(name + ": no MODEL in a [SAMPLE] section");
    return d;
}

SampleDescription LoadSampleDescription(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::string error;
    if (!ReadLines(file, lines, &error))
        throw SampleFileError("cannot read the sample file " + file.string() + ": " + error);
    std::string text;
    // Rejoins the lines with '\n' for the parser, which counts lines on them and names errors by
    // the file's path.
    for (const std::string& l : lines) text += l + "\n";
    return ParseSampleDescription(text, file.string());
}

}  // namespace vsm::sim
