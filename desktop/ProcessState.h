#pragma once
// The layer's process-wide settings: replaced services, address hooks,
// folders pointed elsewhere. Tests run many cases in one process; each case
// starts from the state the layer has at start.

namespace desktop {

// Restores every process-wide hook, override and switch of the layer.
void ResetProcessState();

}  // namespace desktop
