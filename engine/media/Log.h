#pragma once

#include <filesystem>
#include <string>

// The application's one log file. Entries are "[" + UTC time stamp + "] " + message + "\n"; a
// message may span several lines. Appending happens on one background writer, so callers on any
// thread return at once; nothing that goes wrong in logging reaches the caller.
namespace Log {

// The time stamp is taken now, on the caller's thread.
void write(std::string message);

// The log file (platform::AppPaths::current().logFile(), read at each use so tests can redirect
// it). Creates its folder, not the file.
std::filesystem::path url();

// Returns once every entry written before the call is in the file.
void flush();

} // namespace Log
