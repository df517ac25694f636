/*
 * Provides the process-level setup twice, once for Windows and once for other systems, behind the
 * same three functions.
 */
#include "tools/cli/program_setup.h"

#include "trace/trace_sinks.h"

#include <cstdlib>

#ifdef _WIN32
#include "tools/cli/wide_text.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <windows.h>

std::vector<std::string> ProgramArguments(int, char**) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // A failed split gives an empty list, the same as no arguments.
    if (!wide) {
        return args;
    }
    for (int i = 1; i < count; ++i) {
        args.push_back(ToUtf8(wide[i]));
    }
    // The array and its strings are one block, released by one call once the strings have been
    // converted.
    LocalFree(wide);
    return args;
}

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void TraceModuleToStderr() {
    // The C library's copy and the process environment both, which the module's own C
    // library reads when it starts.
    _putenv_s(kTraceEnvironmentVariable, "1");
}

#else

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    // With an argc of 0 there is no program name to skip, and the range is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void UseBinaryStandardStreams() {}

void TraceModuleToStderr() {
    setenv(kTraceEnvironmentVariable, "1", 1);
}

#endif
