// The name the service is registered under: the service control manager's key for it,
// its event source, and what /status asks for.
#pragma once

inline constexpr const char* QuivServiceName = "QuiventhalmorService";
