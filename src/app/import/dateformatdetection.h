#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// Finding the date format of Agilent and X Series data files: their date texts, a reference time
// from laser logs and a guess over the candidate formats.

// The date text of line 3 of an Agilent file, separators as single blanks; null when not found.
QString agilentDateText(const QString &path);
// The date fields of line 2 of an X Series file joined by blanks; null when the file does not
// open, empty when the line holds no date.
QString xSeriesDateText(const QString &path);
// The first time stamp of the middle laser log (of two, the second); now without logs.
QDateTime referenceTimeFromLaserLogs(const QStringList &paths);
// The candidate format whose date for text lies nearest to reference (the first within a day
// wins); null when no candidate converts text.
QString guessDateFormat(const QString &text, const QDateTime &reference);
// One format for the date texts of one folder's files: the guess for the first text a candidate
// converts, kept for every text it converts; the others get their own guess. Texts no candidate
// converts map to a null format.
QHash<QString, QString> guessFolderDateFormats(const QStringList &texts, const QDateTime &reference);
// The 9216 candidate formats in trial order.
const QStringList &dateFormatCandidates();
