// The system's own words for an error it gave: what a player reads as the reason something
// could not be read. Not an error type: the callers raise their own errors with it.
// Platform behaviour: on Windows the system's message for an error code (FormatMessageW), in
// the user's interface language where the system has it, else in another it has; elsewhere
// strerror's text for an errno value in the language of the locale's messages (LC_ALL,
// LC_MESSAGES, LANG), English where that locale is not installed. Either way UTF-8, one line,
// without a closing full stop, and never a bare number: an error the system has no words for
// is "error N" with its code.
#pragma once

#include <string>

namespace tarnwick {

// `error`: an errno value on POSIX systems, a GetLastError code on Windows.
std::string SystemErrorText(unsigned long error);

}  // namespace tarnwick
