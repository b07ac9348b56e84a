#pragma once

#include <QLocale>
#include <QString>
#include <QVector>

// The fields of a date text as a candidate format must meet them: each blank-separated field is
// digits, letters or digits with a decimal point. A numeric format field only converts digits, a
// name field (ddd, MMM, ...) only letters, a seconds field with fractions only a decimal; "yy"
// takes any field, since the conversion puts a number in its place. A trailing AM/PM is left to the
// "AP" the conversion appends. A day, month, hour, minute or second field takes no number above its
// range (31, 12, 23, 59); a name field takes only a name of its kind (MMM a short month name, MMMM a
// long one, ddd and dddd day names), in any case. Used to skip candidates before parsing; where the
// text or the
// locale's names fall outside these rules the shape is unknown and admits every candidate.
class DateTextShape
{
public:
    DateTextShape(const QString &text, const QLocale &locale);

    bool known() const { return m_known; }
    // False only when format cannot convert the text.
    bool admits(const QString &format) const;
    // The same for the format "datePart timePart".
    bool admits(const QString &datePart, const QString &timePart) const;

private:
    // Digits: one or two digits; LongDigits: more.
    enum Kind : unsigned char { Digits = 1, Letters = 2, Decimal = 4, LongDigits = 8, AnyKind = 15 };

    // The index of the text field after those format meets from field `from` on; -1 where a field
    // of format cannot meet the text's.
    int meetFields(const QString &format, int from) const;
    static unsigned char kindOfText(const QStringRef &field);
    static unsigned char kindsOfFormat(const QChar *begin, const QChar *end);
    // Whether a numeric format field can read the number (-1: no number known).
    static bool numberFits(const QChar *begin, const QChar *end, int number);
    // The kinds of names a text field is (ShortMonth, ...), and whether a name format field reads one.
    static unsigned char namesOf(const QStringRef &field, const QLocale &locale);
    static bool nameFits(const QChar *begin, const QChar *end, unsigned char names);

    enum Name : unsigned char { ShortMonth = 1, LongMonth = 2, ShortDay = 4, LongDay = 8 };
    static bool namesAreLetters(const QLocale &locale);

    QVector<unsigned char> m_fields;
    // Each field's number, for fields of one or two digits; -1 for others.
    QVector<int> m_numbers;
    // Each letters field's kinds of names.
    QVector<unsigned char> m_names;
    bool m_known = false;
};
