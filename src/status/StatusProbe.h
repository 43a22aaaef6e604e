// Reads what /status reports on, and writes nothing: connect-only access to the service
// control manager, query-only access to the service, registry keys opened for reading.
// A read that is refused is recorded in the findings, never raised.
#pragma once

#include <string>

#include "status/StatusFindings.h"
#include "status/StatusPolicies.h"

TStatusFindings ProbeStatus(const std::string& serviceName);

// The three policy stores only, with the values the decision table names, for a caller that
// judges the policies alone (PolicyAndDeadlineFindings).
TPolicyStores ReadPolicyStores();
