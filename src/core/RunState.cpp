/*
 * Maps SystemReadyState to its refusal text; 0 and any unknown state give an empty string.
 */
#include "core/RunState.h"

namespace vsm {

const char* RefusalText(int systemReadyState) {
    switch (systemReadyState) {
        case 1:
            return "Software is initializing, please wait";
        case 2:
            return "VSM is not operational. Please correct the problem and re-start the Option";
        default:
            return "";
    }
}

}  // namespace vsm
