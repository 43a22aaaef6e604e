// The service module: Quiventhalmor's one service, its settings and its worker loop.
#pragma once

#include <cstdint>

#include "platform/Service.h"

class TQuiventhalmorService : public TService {
 public:
  TQuiventhalmorService();

  Os::TControlHandler GetServiceController() const override;

  // The worker loop: keeps the active hours in line until a stop, a shutdown or an error.
  void ServiceExecute(TService& sender);

  // 1/1440 day, one minute, counted as the clock counts: in whole milliseconds.
  static constexpr std::int64_t UpdatePeriod = 60000;
  static constexpr std::uint32_t PollInterval = 100;
};

// The one module of the process, set before any other thread exists.
extern TQuiventhalmorService* ServiceInstance;

// The control-handler entry: the service control manager gives it no context, so it
// reaches the module through ServiceInstance.
void ServiceController(std::uint32_t code);
