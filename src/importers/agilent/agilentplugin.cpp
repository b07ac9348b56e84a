// The plug-in library: the importer and its reader come whole from the static library.
#include "agilentimporter.h"
