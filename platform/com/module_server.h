// The work behind a COM module's exports, over the module's table of factory templates: the
// class factory lookup, the unload test, and the entry routine run at load and unload.
#pragma once

#include "platform/com/factory_template.h"

// A class factory for the template whose class identifier (as the template refers to it at
// this moment) is `clsid`. The out-parameter is cleared first.
HRESULT ModuleGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID clsid,
                             REFIID iid, void** object);

// S_OK when no server lock is held and no object of the module lives; S_FALSE otherwise.
HRESULT ModuleCanUnloadNow();

// At load (`loading` true, after recording `instance`) and at unload: every template's init
// routine with the loading flag and its class identifier.
void ModuleEntry(const CFactoryTemplate* templates, int count, HINSTANCE instance, bool loading);

// The instance handle recorded at load.
HINSTANCE ModuleInstance();
