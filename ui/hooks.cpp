/*
 * Hands out one shared hook table, created on first call.
 */
#include "ui/hooks.h"

namespace vok {

UiHooks& uiHooks() {
    static UiHooks hooks;
    return hooks;
}

} // namespace vok
