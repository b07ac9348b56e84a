/*
 * Only the Qt parent is handled here; readers are made in the header.
 */
#include "lax/laxdecorator.h"

LAXDecorator::LAXDecorator(QObject *parent) : QObject(parent) {}

LAXDecorator::~LAXDecorator() = default;
