#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

// German descriptions of errors for the user, with the drive named as what it is: a share that
// stopped answering reads "Das Netzlaufwerk antwortet nicht.", a disk or a FUSE volume of the
// user's that went away "Das Laufwerk ist nicht mehr erreichbar.".
namespace ErrorText {

// A system error met at `where` (a file or folder; empty when unknown).
std::string errorDescription(const std::error_code& code, const std::filesystem::path& where);
// Any exception: a file-system error by its code and its first path, a system error by its code,
// anything else (the program's own German sentences) by its what().
std::string errorDescription(const std::exception& error);

} // namespace ErrorText
