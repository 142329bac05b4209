#pragma once

namespace vsm {

// Bits of the simulation flags: a set bit means the component is simulated.
namespace SimBit {
constexpr int Controller = 0x01;
constexpr int CanBus = 0x02;
constexpr int VsmModule = 0x04;
constexpr int MotorModule = 0x08;
constexpr int OvenModule = 0x10;
constexpr int All = Controller | CanBus | VsmModule | MotorModule | OvenModule;
}  // namespace SimBit

}  // namespace vsm
