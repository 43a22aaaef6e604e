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
"%exe%" /status
set code=%errorlevel%
echo exit code: %code%
exit /b %code%

:missing
echo Quiventhalmor.exe is in no Program Files folder (exit code 1).
exit /b 1
