// The module's one creatable class: its factory template table and setup record, and the
// steps the module runs at load and unload.
#pragma once

#include "platform/com/factory_template.h"

// The template table, as the module entry, the class factory and the registration read it.
// The INI overrides may change the template's name, class identifier and setup data.
extern CFactoryTemplate g_Templates[];
extern const int g_cTemplates;
// The INI section of each template, in table order.
extern const char* const g_TemplateSections[];

// The setup record as compiled in: class identifier, name, merit and pins.
extern const AMOVIESETUP_FILTER kFlvSplitterSetup;

// The INI overrides of the templates (the templates' init routine): reads the INI file
// beside the module and changes the templates accordingly. Both arguments are ignored.
void ApplyIniOverrides(BOOL loading, const CLSID* clsid);

constexpr int kModulePathChars = 260; // MAX_PATH

// The INI file's path: the module's path without its extension, plus ".ini". False when the
// module's path cannot be told or the result does not fit (the file then counts as absent).
bool ModuleIniPath(char (&path)[kModulePathChars]);

// The file of the loaded module (as the system reports it), for the INI file and the
// registration; empty when it cannot be told.
HMODULE ThisModule();
