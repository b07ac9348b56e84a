#pragma once

// The build identification texts, written by the build (one generated source).
namespace BuildInfo {
// The repository's description of the built revision ("alpha_0.1-217-g667f3a5"), "unknown" outside git.
extern const char *const version;
// Shown instead of the version when not empty (the CMake cache variable MIRELO_VERSION_OVERRIDE).
extern const char *const versionOverride;
// The toolkit's text date of the build ("Sun Sep 8 20:46:51 2024").
extern const char *const date;
} // namespace BuildInfo
