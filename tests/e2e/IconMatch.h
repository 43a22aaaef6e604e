// Which of the system's message-box icons a window of another process shows. Its icon
// handle means nothing outside that process, so the picture is compared instead: the
// pixels on the screen against each system icon drawn here on the same background.
#pragma once

#include <string>

#include "ClientCommon.h"

namespace client {

// "error", "information", "warning", "question", or "other" when none matches pixel for
// pixel. iconControl is the static control that shows the icon.
std::string ShownIcon(HWND iconControl);

}  // namespace client
