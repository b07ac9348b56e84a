// Export macro of the core library.
#pragma once

#include <QtGlobal>

#if defined(MIRELO_CORE_LIBRARY)
#define MIRELO_CORE_EXPORT Q_DECL_EXPORT
#else
#define MIRELO_CORE_EXPORT Q_DECL_IMPORT
#endif
