/*
 * Builds the plug-in base with no QObject parent to delete it.
 */
#include "uiplugin.h"

UIPlugin::UIPlugin() : QObject(nullptr) {}

UIPlugin::~UIPlugin() = default;
