// What a screen reader says of a control beyond what the control shows: the
// descriptions of the window's design, given to the system's accessibility
// layer as annotations of the controls' windows.
#pragma once

#include <windows.h>

#include <string>

// Annotates the control with the description; a system that keeps no
// annotations leaves the control as it is. Needs COM on the calling thread.
void DescribeForScreenReaders(HWND control, const std::wstring& description);

// Marks the control as a polite live region: when it says that it changed, a
// reader speaks its text once done with what it is saying. A system that keeps
// no annotations leaves the control as it is. Needs COM on the calling thread.
void MarkAsLiveRegion(HWND control);

// Takes the control's annotations back, before its window goes.
void ForgetScreenReaderNotes(HWND control);
