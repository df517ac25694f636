// flvsplit register / unregister: the regsvr32 of this platform.
#include "tools/cli/exit_status.h"
#include "tools/cli/wide_text.h"
#include "tools/commands/command_support.h"
#include "tools/commands/commands.h"
#include "tools/host/module_location.h"

#include <cstdio>

namespace {

// With 0 operands ParseCommand refuses a bare path, as in `flvsplit register my.ax`; the module
// can only be named with --module.
const CommandInfo kRegister{
    "register",
    "usage: flvsplit register [--module PATH]\n"
    "\n"
    "Registers the splitter module through its DllRegisterServer: the COM server, the\n"
    "filter mapper entry and the FLV check bytes, so that `flvsplit render` and other hosts\n"
    "find it. The registry is the file $VT_REGISTRY_FILE, else ~/.config/vtflv/registry.reg.\n"
    "\n"
    "  --module PATH  the module (default: $VT_FLV_MODULE, else VTFLVSplitter.ax beside\n"
    "                 flvsplit)\n"
    "  -h, --help     this text\n",
    {kModuleOption},
    0,
};

// Takes the same option as register: a module registered with --module PATH has to be named again
// here unless the default location leads to it.
const CommandInfo kUnregister{
    "unregister",
    "usage: flvsplit unregister [--module PATH]\n"
    "\n"
    "Removes what `flvsplit register` wrote, through the module's DllUnregisterServer.\n"
    "\n"
    "  --module PATH  the module (default: $VT_FLV_MODULE, else VTFLVSplitter.ax beside\n"
    "                 flvsplit)\n"
    "  -h, --help     this text\n",
    {kModuleOption},
    0,
};

// The shared body of both commands; registering picks the module's entry point and the wording of
// the messages.
int RunServerCall(const CommandInfo& info, std::span<const std::string> args, bool registering) {
    ParsedArguments parsed;
    int status = kExitOk;
    if (!ParseCommand(info, args, parsed, status)) {
        return status;
    }
    SplitterModule module;
    if (!LoadModule(parsed, module, status)) {
        return status;
    }
    // LoadModule does not hand back the path it used, so it is located again from the same option.
    // The messages then name the file itself, also when --module was left out.
    const std::string path = Utf8Path(LocateModule(parsed.Value(kModuleOption.name)));
    const HRESULT hr = registering ? module.Register() : module.Unregister();
    // FAILED is true only for negative codes, so a result such as S_FALSE counts as success.
    if (FAILED(hr)) {
        return FailWith(
            path,
            WithError(registering ? "DllRegisterServer failed" : "DllUnregisterServer failed", hr));
    }
    std::printf("%s %s\n", registering ? "registered" : "unregistered", path.c_str());
    return kExitOk;
}

} // namespace

int RunRegister(std::span<const std::string> args) {
    return RunServerCall(kRegister, args, true);
}

int RunUnregister(std::span<const std::string> args) {
    return RunServerCall(kUnregister, args, false);
}
