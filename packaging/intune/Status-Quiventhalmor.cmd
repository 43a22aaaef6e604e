@echo off
rem Quiventhalmor /status for a command script or a deployment tool: prints the report, then
rem ends with its exit code (0 in effect, 1 could not be checked, 2 fixable, 3 deadline,
rem 4 policy), which the caller reads as %errorlevel%. The exe is a Windows program: cmd
rem waits for it, and sets %errorlevel%, only inside a command script such as this one.
rem The report goes straight to this script's own standard output, which the exe inherits:
rem no file in %TEMP% (C:\Windows\Temp when run as SYSTEM, where any user may create a file
rem first and rewrite it before it is shown).
setlocal
set "exe=%ProgramW6432%\Quiventhalmor\Quiventhalmor.exe"
if not exist "%exe%" set "exe=%ProgramFiles(x86)%\Quiventhalmor\Quiventhalmor.exe"
if not exist "%exe%" set "exe=%ProgramFiles%\Quiventhalmor\Quiventhalmor.exe"
if not exist "%exe%" goto missing
if /i "%~1"=="/install" goto register
"%exe%" /status
set code=%errorlevel%
echo exit code: %code%
exit /b %code%

:missing
echo Quiventhalmor.exe is in no Program Files folder (exit code 1).
exit /b 1

rem With /install: registers the service for this exe and starts it, as often as it is run, then
rem prints the report. /install ends with 1 also for a service registered already; that is
rem done when its ImagePath names this same file, as /install writes it, and an error for any
rem other file. A service that is not stopped counts as started. Ends with 0 when the service is
rem registered from this file and started, else with 1; the report's own code is the next
rem run's, without /install, once the service has written the active hours.
:register
"%exe%" /install /silent >nul
if not errorlevel 1 goto start
set "image="
for /f "tokens=2,*" %%a in ('reg query "HKLM\SYSTEM\CurrentControlSet\Services\QuiventhalmorService" /v ImagePath 2^>nul') do set "image=%%b"
if not defined image goto notregistered
set "image=%image:"=%"
if /i not "%image%"=="%exe%" goto otherfile
:start
rem Started once already (running or on its way): sc start would refuse it, with 1056
rem ("An instance of the service is already running.") on Windows, with 1 under Wine.
sc query QuiventhalmorService | find "STOPPED" >nul
if errorlevel 1 goto started
sc start QuiventhalmorService >nul
set code=%errorlevel%
if not "%code%"=="0" goto notstarted
:started
echo QuiventhalmorService is registered from %exe% and started.
"%exe%" /status
exit /b 0

:notregistered
echo %exe% /install failed, and no service is registered (exit code 1).
exit /b 1

:otherfile
rem Quoted: the text is an outside path, and cmd would read & or | in it as commands.
echo QuiventhalmorService is registered from another file: "%image%" (exit code 1).
exit /b 1

:notstarted
echo QuiventhalmorService did not start: sc start ended with %code% (exit code 1).
exit /b 1
