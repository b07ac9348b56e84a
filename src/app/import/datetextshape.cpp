#include "import/datetextshape.h"

#include <QStringList>

#include <cstring>

namespace {

bool allLetters(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isLetter())
            return false;
    return true;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

DateTextShape::DateTextShape(const QString &text, const QLocale &locale)
{
    if (text.isEmpty() || !namesAreLetters(locale))
        return;
    QVector<QStringRef> fields = text.splitRef(QLatin1Char(' '));
    // The conversion appends " AP" when the text ends with AM or PM: that field is the last one.
    const bool twelveHour = text.endsWith(QLatin1String("AM"), Qt::CaseInsensitive) ||
                            text.endsWith(QLatin1String("PM"), Qt::CaseInsensitive);
    if (twelveHour) {
        if (fields.last().size() != 2 || locale.amText().compare(QLatin1String("AM"), Qt::CaseInsensitive) != 0 ||
            locale.pmText().compare(QLatin1String("PM"), Qt::CaseInsensitive) != 0)
            return;
        fields.removeLast();
    }
    for (const QStringRef &field : qAsConst(fields)) {
        const unsigned char kind = kindOfText(field);
        if (kind == 0)
            return;
        m_fields << kind;
    }
    m_known = true;
}

bool DateTextShape::admits(const QString &format) const
{
    return !m_known || meetFields(format, 0) == m_fields.size();
}

bool DateTextShape::admits(const QString &datePart, const QString &timePart) const
{
    if (!m_known)
        return true;
    const int next = meetFields(datePart, 0);
    return next >= 0 && meetFields(timePart, next) == m_fields.size();
}

int DateTextShape::meetFields(const QString &format, int from) const
{
    const QChar *begin = format.constData();
    const QChar *const end = begin + format.size();
    int index = from;
    while (true) {
        const QChar *stop = begin;
        while (stop != end && *stop != QLatin1Char(' '))
            ++stop;
        if (index == m_fields.size() || !(kindsOfFormat(begin, stop) & m_fields.at(index)))
            return -1;
        ++index;
        if (stop == end)
            return index;
        begin = stop + 1;
    }
}

unsigned char DateTextShape::kindOfText(const QStringRef &field)
{
    if (field.isEmpty())
        return 0;
    int digits = 0, letters = 0, points = 0;
    for (const QChar c : field) {
        if (isAsciiDigit(c))
            ++digits;
        else if (c.isLetter())
            ++letters;
        else if (c == QLatin1Char('.'))
            ++points;
        else
            return 0;
    }
    if (letters == field.size())
        return Letters;
    if (digits == field.size())
        return field.size() > 2 ? LongDigits : Digits;
    if (points == 1 && letters == 0 && isAsciiDigit(field.front()) && isAsciiDigit(field.back()))
        return Decimal;
    return 0;
}

// The kinds of text fields a format field can convert; any kind for fields these rules do not know.
unsigned char DateTextShape::kindsOfFormat(const QChar *begin, const QChar *end)
{
    const int size = int(end - begin);
    if (size == 2 && begin[0] == QLatin1Char('y') && begin[1] == QLatin1Char('y'))
        return AnyKind;
    bool point = false, numeric = true, name = size >= 3;
    for (const QChar *c = begin; c != end; ++c) {
        const char letter = c->toLatin1();
        if (letter == '.')
            point = true;
        else if (!std::strchr("dMyhHmsz", letter) || letter == 0)
            return AnyKind;
        if (letter != 'd' && letter != 'M')
            name = false;
        if (letter != begin->toLatin1())
            numeric = false;
    }
    if (name && numeric)
        return Letters;
    if (point)
        return Decimal;
    if (!numeric)
        return AnyKind;
    // Day, month, hour, minute and second fields read at most two digits.
    return size <= 2 && std::strchr("dMhHms", begin->toLatin1()) ? Digits : (Digits | LongDigits);
}

// Every month and day name of the locale is letters only, so a name field meets one letters field.
bool DateTextShape::namesAreLetters(const QLocale &locale)
{
    for (const QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat}) {
        for (int month = 1; month <= 12; ++month)
            if (!allLetters(locale.monthName(month, type)) || !allLetters(locale.standaloneMonthName(month, type)))
                return false;
        for (int day = 1; day <= 7; ++day)
            if (!allLetters(locale.dayName(day, type)) || !allLetters(locale.standaloneDayName(day, type)))
                return false;
    }
    return true;
}
