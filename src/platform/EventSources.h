// The registry entries that let Event Viewer show the text of a source's entries: the
// source's key in the Application log names the file whose message table holds them.
#pragma once

#include <string>

// Creates the source's key, or brings an existing one up to date. Raises EOSError when a
// step is refused.
void InstallEventSource(const std::string& source, const std::string& messageFile);

// Deletes the source's key; a key that is not there is no error. Raises EOSError.
void UninstallEventSource(const std::string& source);
