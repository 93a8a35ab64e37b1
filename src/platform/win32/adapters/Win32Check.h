// One way to check a Windows API call: read GetLastError at once and say what was called
// and where. ThrowLastErrorIf for a call the caller cannot do without; LogIfFailed for a
// best-effort call (a timer, a menu item, a hook, a token step) that the program goes on
// after, so its failure still leaves a line in the diagnostic log.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace quellox {

// "SetTimer failed: error 1400 (Invalid window handle.) at Win32MainWindow.cpp:321"
std::string DescribeLastError(std::string_view call, unsigned long error, const std::source_location& where);

// Throws std::runtime_error with DescribeLastError when failed.
void ThrowLastErrorIf(bool failed, std::string_view call,
                      const std::source_location& where = std::source_location::current());

// Throws std::runtime_error "<what>: <the system's text for the last error>" when failed:
// for a failure the user reads in a box (a window that cannot be made at start).
void ThrowSystemErrorIf(bool failed, std::string_view what);

// The system's text for an error code, without its line break; empty when it has none.
std::string SystemText(unsigned long error);

// Logs DescribeLastError when ok is false; returns ok.
bool LogIfFailed(bool ok, std::string_view call, const std::source_location& where = std::source_location::current());

}  // namespace quellox
