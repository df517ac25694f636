// What the program takes from its process and gives back to it the same way on every
// system: the command line as UTF-8, and standard streams that carry bytes unchanged.
#pragma once

#include <string>
#include <vector>

// The arguments after the program name. On Windows they are read from the wide command
// line (argv holds them in the ANSI code page, which cannot name every file); elsewhere
// they are argv itself, which is UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// On Windows stdout and stderr translate "\n" to "\r\n" unless set to binary; output must
// be byte for byte what the program writes elsewhere. Nothing to do on other systems.
void UseBinaryStandardStreams();

// Makes the splitter module, once loaded, write its trace lines to stderr: sets its setting
// in this process's environment, over any value it had. The module must not be loaded yet.
void TraceModuleToStderr();
