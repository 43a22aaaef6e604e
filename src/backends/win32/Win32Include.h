// The backend's only door to <windows.h>. The switches that shape the headers are set
// here once, so every file of the backend sees the same Windows: wide APIs, no min/max
// macros, the lean header set, Windows 10 as the oldest target.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifdef _WIN32_WINNT
#undef _WIN32_WINNT
#endif
#define _WIN32_WINNT 0x0A00

#include <windows.h>

// Under UNICODE these names are macros for their W forms. Left defined they would
// silently rename the Os:: functions of the same name in this backend only, and the
// logic, which never sees <windows.h>, would not link against them. The backend calls
// the W forms by their own names instead.
#undef CreateService
#undef GetDriveType
#undef GetFileSecurity
#undef GetModuleFileName
#undef OpenSCManager
#undef OpenService
#undef QueryServiceConfig
#undef RegisterEventSource
#undef RegisterServiceCtrlHandler
#undef ReportEvent
#undef StartServiceCtrlDispatcher
