// The service module: Quiventhalmor's one service, its settings and its worker loop.
#pragma once

#include <cstdint>

#include "platform/DateTime.h"
#include "platform/Service.h"

class TQuiventhalmorService : public TService {
 public:
  TQuiventhalmorService();

  Os::TControlHandler GetServiceController() const override;

  // The worker loop: keeps the active hours in line until a stop, a shutdown or an error.
  void ServiceExecute(TService& sender);

  static constexpr TDateTime UpdatePeriod = 1.0 / 1440.0;
  static constexpr std::int64_t UpdatePeriodMs =
      60000;  // UpdatePeriod, counted as the clock counts
  static constexpr std::uint32_t PollInterval = 100;
};

// The one module of the process, set before any other thread exists.
extern TQuiventhalmorService* ServiceInstance;

// The control-handler entry: the service control manager gives it no context, so it
// reaches the module through ServiceInstance.
void ServiceController(std::uint32_t code);
