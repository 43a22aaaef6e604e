// Reads the three policy stores and Windows' own switch beside the stored hours, and nothing
// else: what the service's hourly check weighs, and what /status weighs beside the service's
// own findings.
#pragma once

#include "policies/PolicyRules.h"

// Each store with exactly the values the decision table's rows name (PolicyValueNames): a
// rule whose value is not read could never fire.
TPolicyStores ReadPolicyStores();
