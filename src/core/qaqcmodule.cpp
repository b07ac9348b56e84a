/*
 * Defines the constructor, which sets no parent, and the destructor.
 */
#include "qaqcmodule.h"

QAQCModule::QAQCModule() : QObject(nullptr) {}

QAQCModule::~QAQCModule() = default;
