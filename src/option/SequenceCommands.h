#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vsm {

// The live sequence commands as the option object reaches them: by
// measurement kind (1..7) and command handle.
class ISequenceCommands {
  public:
    virtual ~ISequenceCommands() = default;
    // Creates the dialog-owned commands unless they exist.
    virtual void CreateDialogCommands() = 0;
    // A new command of `kind`, copied from `source` when that names a live
    // command, else with the defaults; appended to the list. Its handle.
    virtual std::int32_t CreateCommand(int kind, std::int32_t source) = 0;
    virtual bool Exists(std::int32_t handle) const = 0;
    // 0 parsed, 1 not (also for an unknown command).
    virtual int Parse(int kind, std::int32_t handle, const std::string& params) = 0;
    virtual std::optional<std::string> FileString(int kind, std::int32_t handle) const = 0;
    virtual std::optional<std::string> EditorString(int kind, std::int32_t handle) const = 0;
    // Always 1.
    virtual int Destroy(std::int32_t handle) = 0;
    // Runs the kind's sequence operation on the line's parameters; 0 success.
    virtual int Run(int kind, const std::string& params) = 0;
    virtual void DestroyAll() = 0;
};

}  // namespace vsm
