#pragma once
// One function per dialog template; each lives in a file of its own.

#include "platform/Message.h"
#include "resources/Resources.h"

namespace resources {

const platform::DialogTemplate& MainDialogTemplate();
const platform::DialogTemplate& AboutDialogTemplate();
const platform::DialogTemplate& SettingsDialogTemplate();
const platform::DialogTemplate& ResultsDialogTemplate();
const platform::DialogTemplate& LicenceDialogTemplate();

} // namespace resources
