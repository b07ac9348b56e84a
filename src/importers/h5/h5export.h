// Export macro of the h5 layer's library.
#pragma once

#include <QtGlobal>

#if defined(MIRELO_H5_LIBRARY)
#define MIRELO_H5_EXPORT Q_DECL_EXPORT
#else
#define MIRELO_H5_EXPORT Q_DECL_IMPORT
#endif
