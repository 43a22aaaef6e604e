// Reads the three policy stores and Windows' own switch beside the stored hours, and nothing
// else. The service's hourly check weighs what it reads, and /status weighs it beside the
// service's own findings.
#pragma once

#include "policies/PolicyRules.h"

// Returns each store with exactly the values the rows of the decision table name
// (PolicyValueNames), since a rule whose value is not read could never fire.
TPolicyStores ReadPolicyStores();
