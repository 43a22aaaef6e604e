// /status /json: the report as one JSON object, for scripts. Its shape is "schema": 1;
// the administrators' guide describes every member and every finding code.
#pragma once

#include <string>

#include "status/StatusReadings.h"
#include "status/StatusReport.h"

std::string ReportJson(const TStatusReadings& findings, const TStatusReport& report);
