/*
 * Passes the parent to QObject, which then deletes the decorator along with it.
 */
#include "decorators/isotopedecorator.h"

IsotopeDecorator::IsotopeDecorator(QObject *parent) : QObject(parent) {}

IsotopeDecorator::~IsotopeDecorator() = default;
