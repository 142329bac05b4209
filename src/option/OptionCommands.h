#pragma once

#include <functional>

#include "option/OptionContext.h"
#include "option/SequenceCommands.h"
#include "sequence/CommandList.h"

namespace vsm {

// The live sequence commands of the option: the command list, with the
// defaults of new commands taken from the option's current settings.
class OptionCommands final : public ISequenceCommands {
  public:
    explicit OptionCommands(const OptionContext& ctx);

    void CreateDialogCommands() override;
    std::int32_t CreateCommand(int kind, std::int32_t source) override;
    bool Exists(std::int32_t handle) const override;
    int Parse(int kind, std::int32_t handle, const std::string& params) override;
    std::optional<std::string> FileString(int kind, std::int32_t handle) const override;
    std::optional<std::string> EditorString(int kind, std::int32_t handle) const override;
    int Destroy(std::int32_t handle) override;
    int Run(int kind, const std::string& params) override;
    void DestroyAll() override;

    // What runs a line: (kind, parameters, the defaults of new commands); 0.
    using Runner = std::function<int(int, const std::string&, const SequenceDefaults&)>;
    void SetRunner(Runner runner) { runner_ = std::move(runner); }

    CommandList& List() { return list_; }
    const DialogCommands& Dialogs() const { return dialogs_; }

  private:
    SequenceDefaults CurrentDefaults() const;
    // The command `handle` when it is of `kind`; a command asked for as
    // another kind is treated as unknown.
    TSequenceCmd* Find(int kind, std::int32_t handle) const;

    const OptionContext& ctx_;
    CommandList list_;
    DialogCommands dialogs_;
    bool dialogsCreated_ = false;
    Runner runner_;
};

}  // namespace vsm
