#pragma once

#include <QVariant>

namespace h5 {
class Attribute;
}

// Turns an attribute into a variant by its stored type: a variable-length UTF-8 text, the native
// int, float or double; anything else gives an invalid variant.
class AttributeConverter
{
public:
    static QVariant toVariant(const h5::Attribute &attribute);
};
