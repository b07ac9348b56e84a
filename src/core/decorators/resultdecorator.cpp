/*
 * Turns the texts a script passes into Result's enum values through Qt's meta-object, and turns
 * units back into text. Both directions go through resultEnum, so the accepted texts are the enum
 * keys registered in Result. The functions keep no state and work on the Result they are handed.
 */
#include "decorators/resultdecorator.h"

#include <QMetaEnum>

namespace {

QMetaEnum resultEnum(const char *name)
{
    const QMetaObject &mo = Result::staticMetaObject;
    return mo.enumerator(mo.indexOfEnumerator(name));
}

// Exact, case-sensitive key lookup; -1 when the text is no key.
int keyValue(const char *enumName, const QString &key)
{
    return resultEnum(enumName).keyToValue(key.toLocal8Bit().constData());
}

} // namespace

Result *ResultDecorator::new_Result(double value, double uncertainty, const QString &units, const QString &name)
{
    auto *r = new Result(value, uncertainty);
    r->setUnits(Result::Units(keyValue("Units", units)));
    r->setName(name);
    return r;
}

double ResultDecorator::valueInUnits(Result *r, const QString &units)
{
    return r->valueInUnits(Result::Units(keyValue("Units", units)));
}

double ResultDecorator::uncertainty(Result *r, const QString &uncertComb, const QString &uncertType)
{
    return r->uncertainty(Result::UncertaintyCombination(keyValue("UncertaintyCombination", uncertComb)),
                          Result::UncertaintyType(keyValue("UncertaintyType", uncertType)));
}

QString ResultDecorator::__str__(Result *r)
{
    // QString::number keeps six significant digits, so a value of 1234567 reads 1.23457e+06.
    return QStringLiteral("Result(%1, %2)").arg(QString::number(r->value()), QString::number(r->uncertainty()));
}

void ResultDecorator::setUnits(Result *r, const QString &units)
{
    r->setUnits(Result::Units(keyValue("Units", units)));
}

QString ResultDecorator::units(Result *r)
{
    // valueToKey gives a null pointer for a number that is no key, such as -1, and the script then
    // gets a null string.
    return QString::fromLatin1(resultEnum("Units").valueToKey(r->units()));
}
