// The registry entries that let Event Viewer show the text of a source's entries: the
// source's key in the Application log names the file whose message table holds them.
//
// A source's name is another program's too when that program's file has the same name,
// so a key is only this program's while its EventMessageFile names this program's file.
#pragma once

#include <optional>
#include <string>

// Creates the source's key when it is missing, or brings it up to date when it already
// names messageFile, and returns nothing then. A key that names another file, or none,
// belongs to another program: it is left as it is, and the result is the file it names
// ("" for none). Raises EOSError when a step is refused; a key that this call made is then
// deleted again, so that no half-written source remains.
std::optional<std::string> InstallEventSource(const std::string& source,
                                              const std::string& messageFile);

// Deletes the source's key when it names messageFile; a key that is not there is no
// error. A key of another program is left as it is, and the result is the file it names,
// as above. Raises EOSError when a step is refused.
std::optional<std::string> UninstallEventSource(const std::string& source,
                                                const std::string& messageFile);
