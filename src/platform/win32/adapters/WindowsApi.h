// <windows.h> and the headers that need it first, for everything under src/platform/win32.
// Include this instead of them: the sorted include order would put <psapi.h> and friends
// before <windows.h>, and a few of the API's A/W macros share their names with methods
// of the ports and would rename those methods in one file but not in another.
#pragma once

// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <mmsystem.h>
#include <psapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <knownfolders.h>
// clang-format on

#undef PostMessage
#undef SendMessageTimeout
#undef SetCurrentDirectory
#undef CreateDirectory
