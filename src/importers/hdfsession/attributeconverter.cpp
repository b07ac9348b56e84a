/*
 * Picks the read call by the attribute's stored type; a read that fails, for instance on several
 * elements, throws instead of giving an invalid variant.
 */
#include "attributeconverter.h"

#include "h5/h5file.h"

QVariant AttributeConverter::toVariant(const h5::Attribute &attribute)
{
    switch (attribute.storedType()) {
    case h5::StoredType::VarUtf8String:
        return attribute.readString();
    case h5::StoredType::Int32:
        return int(attribute.readInt());
    case h5::StoredType::Float:
        return attribute.readFloat();
    case h5::StoredType::Double:
        return attribute.readDouble();
    case h5::StoredType::VarAsciiString:
    case h5::StoredType::Other:
        break;
    }
    return QVariant();
}
