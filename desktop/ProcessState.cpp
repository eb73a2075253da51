/*
 * Brings back the start state by resetting services, the preferences folder, both hook sets and
 * downloads.
 */
#include "desktop/ProcessState.h"

#include "desktop/Downloads.h"
#include "desktop/Files.h"
#include "desktop/HTMLViewer.h"
#include "desktop/HTTPSocket.h"
#include "desktop/Services.h"

namespace desktop {

void ResetProcessState() {
  ResetServices();
  SpecialFolder::SetPreferencesFolder(QString());
  HTTPSocket::ResetHooks();
  HTMLViewer::ResetHooks();
  Downloads::Reset();
}

}  // namespace desktop
