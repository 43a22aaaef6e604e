// Reads what /status reports on, and writes nothing: connect-only access to the service
// control manager, query-only access to the service, registry keys opened for reading.
// A read that is refused is recorded in the findings, never raised.
#pragma once

#include <string>

#include "status/StatusReadings.h"

TStatusReadings ProbeStatus(const std::string& serviceName);
