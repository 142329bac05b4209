#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace vsm {

// The stand-in for the registry: values by key path and value name, each a
// string or a number, kept in one text file. Every Set writes the file
// through (temporary file, then rename).
class Preferences {
  public:
    using Value = std::variant<std::string, double>;

    // Loads `file` when it exists. A malformed line is reported in
    // LoadErrors() and skipped; the rest loads.
    explicit Preferences(std::filesystem::path file);

    std::optional<std::string> GetString(const std::string& key, const std::string& name) const;
    std::optional<double> GetNumber(const std::string& key, const std::string& name) const;

    // False with the reason in `error` when the file could not be written;
    // the value is kept in memory either way.
    bool SetString(const std::string& key, const std::string& name, const std::string& value,
                   std::string* error = nullptr);
    bool SetNumber(const std::string& key, const std::string& name, double value,
                   std::string* error = nullptr);

    const std::string& LoadErrors() const { return loadErrors_; }
    const std::filesystem::path& File() const { return file_; }

  private:
    bool Set(const std::string& key, const std::string& name, Value v, std::string* error);
    std::string Serialize() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    // Key paths and value names compare case-insensitively, as the registry's do.
    std::map<std::string, std::map<std::string, std::pair<std::string, Value>>> keys_;
    std::map<std::string, std::string> keyNames_;
    std::string loadErrors_;
};

}  // namespace vsm
