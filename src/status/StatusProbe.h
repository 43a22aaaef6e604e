// Reads what /status reports on, and writes nothing: connect-only access to the service
// control manager, query-only access to the service, registry keys opened for reading.
// A read that is refused is recorded in the findings, never raised.
#pragma once

#include <string>

#include "status/StatusFindings.h"

TStatusFindings ProbeStatus(const std::string& serviceName);

// The policy stores alone (Group Policy, its Automatic Updates key, the MDM store), read into
// findings as ProbeStatus reads them: three keys, each closed before this returns.
void ProbePolicies(TStatusFindings& findings);
