// The policy findings of /status: each setting of Group Policy or of the MDM policy store
// that decides, beside or instead of the stored active hours, when Windows restarts.
#pragma once

#include <vector>

#include "status/StatusFindings.h"
#include "status/StatusVerdict.h"

// One line per setting found, with its consequence; none for a store that sets nothing.
std::vector<TStatusLine> PolicyLines(const TStatusFindings& findings);
