/*
 * Walks the line once with a single pointer: skips the program's name, then gathers each run up to
 * an unquoted blank as one argument, of which StartFolder takes the first.
 */
#include "CommandLine.h"

#include <utility>

std::vector<std::wstring> SplitCommandLine(const wchar_t* line) {
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    // The program's name: quoted, or up to the first whitespace.
    if (*line == L'"') {
        for (++line; *line && *line != L'"'; ++line) {}
        if (*line) ++line;
    }
    for (; *line && !blank(*line); ++line) {}

    std::vector<std::wstring> arguments;
    for (;;) {
        for (; blank(*line); ++line) {}
        if (!*line) return arguments;
        // Added before its characters are read, so a bare "" still gives an empty argument.
        std::wstring& argument = arguments.emplace_back();
        for (bool quoted = false; *line && (quoted || !blank(*line)); ++line) {
            if (*line == L'"') quoted = !quoted;
            else argument += *line;
        }
    }
}

std::wstring StartFolder(const wchar_t* line) {
    std::vector<std::wstring> arguments = SplitCommandLine(line);
    return arguments.empty() ? std::wstring() : std::move(arguments.front());
}
