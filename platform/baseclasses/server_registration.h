// The COM server and filter registration of a module, from its factory templates: the
// "CLSID\{...}" keys with InprocServer32 and ThreadingModel "Both", and a filter-mapper entry
// for every template with setup data (register mode); their removal (unregister mode).
#pragma once

#include "platform/com/factory_template.h"

[[nodiscard]] HRESULT RegisterModuleServers(const CFactoryTemplate* templates, int count,
                                            HMODULE module, bool registering);
