/*
 * Sorts the fields of a date text into kinds once, so that many candidate formats can be turned
 * down without parsing. The constructor stores kind, number and name kinds per field in three
 * parallel vectors; admits then walks a format's fields along them through meetFields. A rejection
 * has to be certain, while an admitted format may still fail to convert, so the rules answer yes
 * wherever they do not know a field. The vectors count only once m_known is set.
 */
#include "import/datetextshape.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

bool allLetters(const QString &text)
{
    // An empty name fails, so a locale lacking a month or day name leaves the shape unknown.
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

// With English names, "Oct 29 2015 03 06 01 pm" loses "pm" and becomes Letters, Digits, LongDigits
// and three Digits, with the numbers -1, 29, -1, 3, 6, 1. "MMM d yyyy h m s" meets all six; "d MMM
// yyyy h m s" fails at "Oct".
DateTextShape::DateTextShape(const QString &text, const QLocale &locale)
{
    if (text.isEmpty() || !namesAreLetters(locale))
        return;
    QVector<QStringRef> fields = text.splitRef(QLatin1Char(' '));
    // The conversion appends " AP" when the text ends with AM or PM: that field is the last one.
    const bool twelveHour = text.endsWith(QLatin1String("AM"), Qt::CaseInsensitive) ||
                            text.endsWith(QLatin1String("PM"), Qt::CaseInsensitive);
    // An AM or PM joined to the seconds, as in "01PM", is no field of its own, so the shape stays
    // unknown.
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
        m_numbers << (kind == Digits ? field.toInt() : -1);
        m_names << (kind == Letters ? namesOf(field, locale) : 0);
    }
    // Set last: each return above leaves the shape unknown, even with some fields already stored.
    m_known = true;
}

bool DateTextShape::admits(const QString &format) const
{
    // Stopping short of the last text field is a rejection too, as the format would leave text
    // unread.
    return !m_known || meetFields(format, 0) == m_fields.size();
}

bool DateTextShape::admits(const QString &datePart, const QString &timePart) const
{
    if (!m_known)
        return true;
    const int next = meetFields(datePart, 0);
    // The date part's -1 must be caught first, since meetFields uses its start as an index.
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
        // The end of the text is tested first, because the other tests read the vectors at index.
        if (index == m_fields.size() || !(kindsOfFormat(begin, stop) & m_fields.at(index)) ||
            !numberFits(begin, stop, m_numbers.at(index)) ||
            (m_fields.at(index) == Letters && !nameFits(begin, stop, m_names.at(index))))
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
    // "01.123" is a Decimal; ".5", "5." and "1.2.3" give 0, which makes the whole shape unknown.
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
        // toLatin1 gives 0 for characters outside Latin-1, and strchr finds 0 at the end of its
        // string, hence the extra test for 0 below.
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
    // Tested before the mixed fields: the point in "ss.zzz" has already cleared numeric, and the
    // field would otherwise take any kind.
    if (point)
        return Decimal;
    if (!numeric)
        return AnyKind;
    // Day, month, hour, minute and second fields read at most two digits.
    return size <= 2 && std::strchr("dMhHms", begin->toLatin1()) ? Digits : (Digits | LongDigits);
}

bool DateTextShape::numberFits(const QChar *begin, const QChar *end, int number)
{
    const int size = int(end - begin);
    if (number < 0 || size < 1 || size > 2 || (size == 2 && begin[1] != begin[0]))
        return true;
    // Only upper limits are checked: 29 rules out "MM" but not "dd", while a day or month of 0 is
    // left to the conversion.
    switch (begin->toLatin1()) {
    case 'd':
        return number <= 31;
    case 'M':
        return number <= 12;
    case 'h':
    case 'H':
        return number <= 23;
    case 'm':
    case 's':
        return number <= 59;
    default:
        return true;
    }
}

unsigned char DateTextShape::namesOf(const QStringRef &field, const QLocale &locale)
{
    const auto equals = [&field](const QString &name) { return field.compare(name, Qt::CaseInsensitive) == 0; };
    unsigned char names = 0;
    // A name can be of several kinds: the English "May" is both short and long, so it gets 1 | 2 =
    // 3 and meets MMM and MMMM. A word that is no name gets 0 and meets neither.
    for (int month = 1; month <= 12; ++month) {
        if (equals(locale.monthName(month, QLocale::ShortFormat)) ||
            equals(locale.standaloneMonthName(month, QLocale::ShortFormat)))
            names |= ShortMonth;
        if (equals(locale.monthName(month, QLocale::LongFormat)) ||
            equals(locale.standaloneMonthName(month, QLocale::LongFormat)))
            names |= LongMonth;
    }
    for (int day = 1; day <= 7; ++day) {
        if (equals(locale.dayName(day, QLocale::ShortFormat)) ||
            equals(locale.standaloneDayName(day, QLocale::ShortFormat)))
            names |= ShortDay;
        if (equals(locale.dayName(day, QLocale::LongFormat)) ||
            equals(locale.standaloneDayName(day, QLocale::LongFormat)))
            names |= LongDay;
    }
    return names;
}

bool DateTextShape::nameFits(const QChar *begin, const QChar *end, unsigned char names)
{
    const int size = int(end - begin);
    // Only runs of three or four equal letters are name fields; others pass, having been judged by
    // kind already.
    if (size < 3 || size > 4 || std::any_of(begin, end, [begin](QChar c) { return c != *begin; }))
        return true;
    if (*begin == QLatin1Char('M'))
        return names & (size == 3 ? ShortMonth : LongMonth);
    if (*begin == QLatin1Char('d'))
        return names & (size == 3 ? ShortDay : LongDay);
    return true;
}

// Every month and day name of the locale is letters only, so a name field meets one letters field.
bool DateTextShape::namesAreLetters(const QLocale &locale)
{
    // Short names are tested as well, since some locales write them with a point, which kindOfText
    // does not count as Letters.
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
