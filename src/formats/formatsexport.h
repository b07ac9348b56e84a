// Export macro of the file-format library.
#pragma once

#include <QtGlobal>

#if defined(MIRELO_FORMATS_LIBRARY)
#define MIRELO_FORMATS_EXPORT Q_DECL_EXPORT
#else
#define MIRELO_FORMATS_EXPORT Q_DECL_IMPORT
#endif
