#pragma once

#include "mirelocore.h"

#include <QByteArray>
#include <QString>

namespace async {

// The whole cores a control group's CPU quota grants (rounded up), or 0 when no quota applies. root is
// where the control group file systems are mounted and selfCgroup the text of /proc/<pid>/cgroup; the
// group and each group above it up to the mount are looked at, the tightest quota counting. Both the
// unified hierarchy (cpu.max) and the older per-controller one (cpu.cfs_quota_us) are read.
MIRELO_CORE_EXPORT int cgroupCoreQuota(const QString &root, const QByteArray &selfCgroup);

// The same for this process, read once.
int processCoreQuota();

} // namespace async
