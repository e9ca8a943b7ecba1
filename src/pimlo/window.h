// Windows and presenting. The window record, the window table and every
// window operation are declared in gfx.h beside the surfaces they own; this
// header names the module for the files that only deal with windows.
#pragma once
#include "pimlo/gfx.h"
