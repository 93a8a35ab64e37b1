// Facts about one window and its process, read through the desktop port.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ports/Desktop.h"

namespace quellox {

class WindowFacts {
 public:
  explicit WindowFacts(Desktop& desktop);

  // At most 249 characters; empty when the window has none.
  std::string GetWindowCaption(WindowHandle window);
  // Asked by WM_GETTEXTLENGTH / WM_GETTEXT; at most 249 characters.
  std::string GetWindowTextByMessage(WindowHandle window);
  std::string GetWindowClass(WindowHandle window);
  // "width*height" of the window rectangle.
  std::string GetWindowSizeText(WindowHandle window);
  // Drive-letter path of the owning process's image; empty when it cannot be read.
  std::string GetWindowProcessPath(WindowHandle window);
  // The file name of the owning process's image, also where no drive letter maps its device
  // (a network share, a volume without a letter).
  std::string GetWindowProcessName(WindowHandle window);
  // The process's image name for pid; the same as GetWindowProcessName of a window of that process.
  std::string ProcessNameOf(ProcessId pid);
  // \Device\HarddiskVolume2\x\y.exe -> C:\x\y.exe through the drive table; empty when no drive fits.
  // A device that no drive names makes the table be read again, once per device, so a
  // drive attached after start-up is found.
  std::string DevicePathToDosPath(const std::string& devicePath);
  ActionResult KillWindowProcess(WindowHandle window);
  // Whether a rule may end the window's process: not when ending it takes down the session,
  // the shell or other programs' frames, and never for a program in the Windows folder.
  // Not either when the image cannot be read, since then nobody can tell.
  bool MayEndProcessOf(WindowHandle window);
  // Whether the window is exactly as big as "width*height" says.
  bool SizeMatches(WindowHandle window, const std::string& sizeText);
  // Nonzero when the window handled the message within the one second the send allows.
  std::intptr_t SendToWindow(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

 private:
  void ReadDrives();
  // The drive letter whose device is this one; 0 when none.
  char DriveOf(std::string_view device) const;

  Desktop& desktop_;
  bool drivesRead_ = false;
  std::array<std::string, 26> drives_;
  std::set<std::string> unmappedDevices_;  // lower case
  std::optional<std::string> windowsDir_;
};

}  // namespace quellox
