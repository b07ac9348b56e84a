#pragma once

#include <QString>

// A folder or file of the build given by mirelo_test_paths (cmake/MireloTargets.cmake), relative to
// the test program's own folder, as an absolute path; an absolute one is returned as it is. Usable
// before the application object exists.
QString testPath(const char *path);
