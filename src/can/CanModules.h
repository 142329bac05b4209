#pragma once

#include <memory>

#include "can/TCAN.h"
#include "can/TMotor.h"
#include "can/TVsm.h"
#include "canlib/ICanLibrary.h"

namespace vsm {

// The bus manager and the module classes on it, made together when the
// modules are connected and freed together when they are released. Members
// go in reverse order: the modules before the bus manager, the library last.
struct CanModules {
    std::unique_ptr<can::ICanLibrary> library;
    std::unique_ptr<TCAN> can;
    std::unique_ptr<TMotor> motor;
    std::unique_ptr<TVsm> vsm;
};

}  // namespace vsm
