// The command line of both programs: the dialog's start folder and the
// console survey's arguments are read by the same rules.
#pragma once

#include <string>
#include <vector>

// The arguments of a command line after the program's name. Whitespace
// outside quotes separates them; a quote only opens or closes a quoted
// part, and every other character, a backslash too, stands for itself.
// (The usual rules read a backslash before a quote as an escape, so
// "C:\dir\" would become C:\dir" and swallow the arguments after it: the
// file manager passes a drive as "C:\".)
std::vector<std::wstring> SplitCommandLine(const wchar_t* line);

// The folder the dialog is started on: the first argument of the command
// line (the others are not read); empty when there is none.
std::wstring StartFolder(const wchar_t* line);
