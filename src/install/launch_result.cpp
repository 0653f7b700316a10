/*
 * Maps errno values from failed starts to the shell launch codes, and turns those codes into the
 * messages the reports carry.
 */
#include "install/launch_result.h"

#include <cerrno>

int LaunchCodeOfError(int error, bool opener) {
  switch (error) {
    case 0:
      return kLaunchStarted;
    case ENOENT:
      return opener ? kLaunchNoHandler : 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EACCES:
    case EPERM:
      return 5;
    case ENOMEM:
      return 8;
    case EAGAIN:
      // EAGAIN maps to 0, the out-of-memory-or-resources code, which LaunchSucceeded treats as a
      // failure.
      return 0;  // out of resources
    case ETXTBSY:
      return 26;  // the file is being written
    case ENOEXEC:
      return kLaunchNoHandler;
    default:
      // Any other errno gives 1, which has no text and so reports as "Unknown error".
      return 1;
  }
}

std::string LaunchResultText(int code) {
  switch (code) {
    case 0:
      return "The operating system is out of memory or resources.";
    case 2:
      return "The specified file was not found.";
    case 3:
      return "The specified path was not found.";
    case 5:
      return "Access denied.";
    case 8:
      return "There was not enough memory to complete the operation.";
    case 26:
      return "A sharing violation occurred.";
    case 27:
      return "File association information is incomplete or invalid.";
    case 28:
      return "The DDE transaction could not be completed because the request timed out.";
    case 29:
      return "The DDE transaction failed.";
    case 30:
      return "The DDE transaction could not be completed because other DDE transactions were "
             "being processed.";
    case 31:
      return "There is no application associated with the given file name extension.";
    case 32:
      return "The dynamic-link library was not found.";
    default:
      // Codes above 32, such as kLaunchStarted, give an empty text; other unlisted codes, like 1
      // or 4, give "Unknown error".
      return LaunchSucceeded(code) ? std::string() : "Unknown error";
  }
}
