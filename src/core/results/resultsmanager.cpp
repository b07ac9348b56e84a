#include "resultsmanager.h"

ResultsManager::ResultsManager(QObject *parent) : QObject(parent) {}

ResultsManager::~ResultsManager() = default;
