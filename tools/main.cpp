// flvsplit: the host program of the FLV splitter. It does what a media application does with
// the filter: loads the module, builds a graph, plays, seeks, and reports or writes what
// comes out.
#include "tools/cli/exit_status.h"
#include "tools/cli/program_setup.h"
#include "tools/commands/commands.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifndef VT_FLVSPLIT_VERSION
// Used when the build defines no version. A definition given from outside has to be a string as
// well, since it is printed with %s.
#define VT_FLVSPLIT_VERSION "unknown"
#endif

namespace {

// A handler gets the arguments after its own name, and what it returns becomes the exit status of
// the process.
struct Command {
    std::string_view name;
    int (*run)(std::span<const std::string> args);
};

// Searched by exact name in main. A new command needs an entry here and its own line in kHelp,
// which is written by hand.
constexpr Command kCommands[] = {
    {"info", RunInfo},         {"packets", RunPackets},       {"extract", RunExtract},
    {"register", RunRegister}, {"unregister", RunUnregister}, {"render", RunRender},
    {"timeline", RunTimeline},
};

constexpr char kHelp[] =
    "usage: flvsplit [--trace] COMMAND [OPTIONS] [FILE]\n"
    "\n"
    "Plays FLV files through the VTFLVSplitter.ax splitter filter, as a media application\n"
    "does, and reports or writes what comes out.\n"
    "\n"
    "  info FILE      the streams and their media types, duration, metadata\n"
    "  packets FILE   every sample as it leaves the splitter (text, CSV or JSON)\n"
    "  extract FILE   each stream to a file that standard players read\n"
    "  register       register the splitter module (the regsvr32 of this platform)\n"
    "  unregister     remove its registration\n"
    "  render FILE    build the graph from the registry alone and play FILE\n"
    "  timeline FILE  a picture of the file's time line (SVG, CSV or JSON), read from\n"
    "                 its tags directly\n"
    "\n"
    "  -h, --help     this text; `flvsplit COMMAND --help` for a command's options\n"
    "  --version      the program's version\n"
    "  --trace        before any command: the splitter's trace on stderr, one line for\n"
    "                 each stream it refused, tag it skipped, seek that fell back\n"
    "                 (the same as VT_FLV_TRACE=1)\n"
    "\n"
    "A file that is missing, empty or not FLV is refused with one line on stderr. A file\n"
    "cut short plays its whole tags, after one warning line on stderr.\n"
    "Exit status: 0 on success, 1 for a file (or module) that cannot be used, 2 for a\n"
    "command line that cannot be understood.\n";

} // namespace

int main(int argc, char** argv) {
    UseBinaryStandardStreams();
    std::vector<std::string> args = ProgramArguments(argc, argv);
    // Recognised only as the very first argument. It is removed so that the command name moves to
    // the front: "--trace info a.flv" becomes "info a.flv", and RunInfo then receives just
    // "a.flv". Placed later, it goes to the command like its other arguments.
    if (!args.empty() && args.front() == "--trace") {
        TraceModuleToStderr();
        args.erase(args.begin());
    }
    if (args.empty()) {
        return UsageError("", "no command given");
    }
    // Taken after the erase above, which would have invalidated a reference to the front.
    const std::string& first = args.front();
    if (first == "--help" || first == "-h") {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("flvsplit %s\n", VT_FLVSPLIT_VERSION);
        return kExitOk;
    }
    for (const Command& command : kCommands) {
        if (command.name != first) {
            continue;
        }
        // The span points into args, which lives in main until the command returns. It is empty,
        // and still valid, when the command stands alone.
        return command.run(std::span(args).subspan(1));
    }
    // The leading dash changes only the wording: "-x" is an unknown option, "play" an unknown
    // command. A second --trace also ends here, because only one is removed.
    return UsageError("", first.starts_with("-") ? "unknown option '" + first + "'"
                                                 : "unknown command '" + first + "'");
}
