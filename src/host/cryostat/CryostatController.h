#pragma once

#include <memory>
#include <string>

#include "host/cryostat/Cryostat.h"

namespace vsm {

// The platform-1 controller's command language over the cryostat model: what
// the communication library answers. Replies are in the controller's formats
// (numbers separated by commas, ended by ";"; set commands reply nothing);
// status words use four bits per status. Callable from any thread.
class CryostatController {
  public:
    struct Answer {
        std::int32_t errorCode = 0;  // 0 success
        std::string reply;
        std::string errorText;
    };

    explicit CryostatController(std::shared_ptr<Cryostat> cryostat);

    Answer Execute(const std::string& command);

    // The controller's status word: temperature, field and chamber statuses,
    // and the fourth status (1: the sample transport idle).
    std::uint32_t StatusWord();

    // Error codes of the controller.
    static constexpr std::int32_t UnknownCommand = 1;
    static constexpr std::int32_t BadParameter = 2;
    static constexpr std::int32_t Refused = 3;

  private:
    std::shared_ptr<Cryostat> cryostat_;
    std::mutex mutex_;
    int cltValue_ = 1;
    std::string userTemp_ = "25,402,405";
};

}  // namespace vsm
