// The Win32 API as the Windows platform units use it: <windows.h> with at least Windows
// Vista's declarations (GetFileInformationByHandleEx, GetFinalPathNameByHandleW,
// SetFileInformationByHandle, CompareStringOrdinal), without its rarely used parts
// (WIN32_LEAN_AND_MEAN) and without its min and max macros (NOMINMAX). Every
// *_win32.cpp unit that calls the API includes this instead of <windows.h>, so that the
// settings hold wherever <windows.h> is first included. (A C runtime header may set
// _WIN32_WINNT to its own default before: a default older than Vista is raised here.)
//
// Header only; its users are the units src/platform/*_win32.cpp, tested through theirs.
#pragma once

#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
