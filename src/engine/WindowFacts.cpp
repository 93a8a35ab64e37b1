/*
 * Reads a window's caption, class, size and owning process through the desktop port, and judges
 * whether that process may be ended. Process facts go from window to process id to the image's
 * device path, which DevicePathToDosPath turns into a drive-letter path. That step uses a table of
 * 26 drive letters, filled on first use and shared by later calls. KillWindowProcess does not
 * consult MayEndProcessOf itself.
 */
#include "engine/WindowFacts.h"

#include "engine/SystemProcesses.h"
#include "system/StringFunctions.h"
#include "system/WholeNumber.h"

namespace quellox {
namespace {

constexpr int kFactTextChars = 249;

}  // namespace

WindowFacts::WindowFacts(Desktop& desktop) : desktop_(desktop) {}

std::string WindowFacts::GetWindowCaption(WindowHandle window) { return desktop_.WindowText(window, kFactTextChars); }

std::string WindowFacts::GetWindowTextByMessage(WindowHandle window) {
  if (desktop_.TextLengthByMessage(window) <= 0) return {};
  return desktop_.TextByMessage(window, kFactTextChars);
}

std::string WindowFacts::GetWindowClass(WindowHandle window) { return desktop_.ClassName(window, kFactTextChars); }

std::string WindowFacts::GetWindowSizeText(WindowHandle window) {
  // A rectangle that cannot be read counts as Rect{}. Widening before the subtraction keeps
  // far-apart edges from overflowing a narrower coordinate type.
  const Rect r = desktop_.WindowRect(window).value_or(Rect{});
  return std::to_string(static_cast<long long>(r.Right) - r.Left) + "*" +
         std::to_string(static_cast<long long>(r.Bottom) - r.Top);
}

std::string WindowFacts::GetWindowProcessPath(WindowHandle window) {
  return DevicePathToDosPath(desktop_.ProcessImageDevicePath(desktop_.WindowProcessId(window)));
}

std::string WindowFacts::GetWindowProcessName(WindowHandle window) {
  return ProcessNameOf(desktop_.WindowProcessId(window));
}

std::string WindowFacts::ProcessNameOf(ProcessId pid) {
  const std::string devicePath = desktop_.ProcessImageDevicePath(pid);
  std::string path = DevicePathToDosPath(devicePath);
  // No drive letter for a share (\Device\Mup\...) or a volume mounted in a folder, but
  // the name a rule asks for is right there in the device path.
  if (path.empty() && NthCharPos('\\', devicePath, 3) != 0) path = devicePath;
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void WindowFacts::ReadDrives() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) drives_[letter - 'A'] = desktop_.DosDeviceName(letter);
  drivesRead_ = true;
}

char WindowFacts::DriveOf(std::string_view device) const {
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    // Letters without a device are skipped, and the whole name must match, so HarddiskVolume1 is
    // not taken for HarddiskVolume10. If two letters name one device, the earlier letter wins.
    if (!drives_[i].empty() && EqualsNoCase(drives_[i], device)) return static_cast<char>('A' + i);
  }
  return 0;
}

std::string WindowFacts::DevicePathToDosPath(const std::string& devicePath) {
  // The position counts from 1, with 0 for fewer than three backslashes. In
  // \Device\HarddiskVolume2\x\y.exe it is 24: the device is the first 23 characters, and the rest
  // keeps its leading backslash, ready to follow "C:".
  const int third = NthCharPos('\\', devicePath, 3);
  if (third == 0) return {};
  const std::string_view device = std::string_view(devicePath).substr(0, third - 1);
  const std::string_view rest = std::string_view(devicePath).substr(third - 1);
  const bool readNow = !drivesRead_;
  if (readNow) ReadDrives();
  char letter = DriveOf(device);
  // A table read just now is not read again. Otherwise the set lets each unknown device, whatever
  // its case, cause one more read, so windows on a share do not query all letters every time.
  if (letter == 0 && !readNow) {
    std::string key(device);
    for (char& c : key) c = LowerAscii(c);
    if (unmappedDevices_.insert(std::move(key)).second) {
      ReadDrives();
      letter = DriveOf(device);
    }
  }
  if (letter == 0) return {};
  return std::string(1, letter) + ":" + std::string(rest);
}

ActionResult WindowFacts::KillWindowProcess(WindowHandle window) {
  return desktop_.TerminateProcess(desktop_.WindowProcessId(window));
}

bool WindowFacts::MayEndProcessOf(WindowHandle window) {
  const std::string devicePath = desktop_.ProcessImageDevicePath(desktop_.WindowProcessId(window));
  if (devicePath.empty()) return false;
  const std::string path = DevicePathToDosPath(devicePath);
  // The name check works on the device path too, so a system process is recognised even where no
  // drive letter fits.
  const std::string& named = path.empty() ? devicePath : path;
  const std::size_t cut = named.find_last_of("\\:");
  if (IsSystemProcessName(cut == std::string::npos ? named : named.substr(cut + 1))) return false;
  // Asked for once and kept; the optional tells "not asked yet" from an empty answer.
  if (!windowsDir_) windowsDir_ = desktop_.WindowsDirectory();
  // A share or a volume without a letter is never the system's folder.
  return path.empty() || !IsUnderWindowsDir(path, *windowsDir_);
}

bool WindowFacts::SizeMatches(WindowHandle window, const std::string& sizeText) {
  // Without a star, find would give npos and star + 1 would wrap to 0, making both halves the
  // whole text: "300" would then match a 300 by 300 window.
  if (!HasText("*", sizeText)) return false;
  const std::size_t star = sizeText.find('*');
  const auto width = ParseWholeNumber<long long>(std::string_view(sizeText).substr(0, star));
  const auto height = ParseWholeNumber<long long>(std::string_view(sizeText).substr(star + 1));
  if (!width || !height) return false;
  const Rect r = desktop_.WindowRect(window).value_or(Rect{});
  return static_cast<long long>(r.Right) - r.Left == *width && static_cast<long long>(r.Bottom) - r.Top == *height;
}

std::intptr_t WindowFacts::SendToWindow(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                        std::intptr_t lParam) {
  return desktop_.SendMessageTimeout(window, message, wParam, lParam);
}

}  // namespace quellox
