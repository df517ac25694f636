// The process's open registry keys. A handle stands for a root and a path below it, with
// the access it was opened with; the store is looked up again at each use.
#pragma once

#include "platform/registry/registry.h"
#include "platform/registry/registry_tree.h"

struct OpenKey {
    RegistryRoot root = RegistryRoot::ClassesRoot;
    RegistryPath path;
    REGSAM access = 0;
};

// A new handle for `key`: never null and never one of the predefined roots. Any thread.
HKEY AddKeyHandle(OpenKey key);
// False for a handle that is not open (the predefined roots are never open).
[[nodiscard]] bool RemoveKeyHandle(HKEY handle);
// What a handle stands for; a predefined root is that root with every right. False for a
// handle that is neither.
[[nodiscard]] bool ResolveKeyHandle(HKEY handle, OpenKey& key);
bool IsPredefinedKey(HKEY handle);
