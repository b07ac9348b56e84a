/*
 * Shows one line for each date format the model offers, with a button that hands the decision back
 * to the model. The widget keeps no copy of the formats: refresh reads them when the widget is
 * built and at each guessedFormatsChanged, and hides it when there are none. The model is not
 * owned here.
 */
#include "import/dateformatoffer.h"

#include "base/settings.h"
#include "import/datafilesmodel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QString instrumentOf(const QString &key)
{
    return key == QLatin1String("agilentDateFormat") ? QStringLiteral("Agilent") : QStringLiteral("X Series");
}

} // namespace

DateFormatOffer::DateFormatOffer(DataFilesModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_text(new QLabel(this)), m_keep(new QPushButton(tr("Keep as preference"), this))
{
    setObjectName(QStringLiteral("dateFormatOffer"));
    m_text->setObjectName(QStringLiteral("dateFormatOfferText"));
    m_keep->setObjectName(QStringLiteral("keepDateFormatButton"));
    m_text->setWordWrap(true);
    m_keep->setToolTip(tr("Store the format in the preferences, for the time stamps of later imports."));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_keep);
    connect(m_keep, &QPushButton::clicked, m_model, &DataFilesModel::keepGuessedFormats);
    connect(m_model, &DataFilesModel::guessedFormatsChanged, this, &DateFormatOffer::refresh);
    // Formats offered before the connection was made sent no signal here, so the first text is
    // fetched directly.
    refresh();
}

void DateFormatOffer::refresh()
{
    const QHash<QString, QString> formats = m_model->guessedFormats();
    QStringList lines;
    for (auto format = formats.cbegin(); format != formats.cend(); ++format) {
        const QString stored = Settings::instance()->value(format.key()).toString();
        // The three strings are filled in by one arg call, so a "%1" inside a format is not
        // replaced in turn.
        lines << tr("The %1 time stamps were read with the date format \"%2\"; the preference, \"%3\", is kept "
                    "unless you keep this one.")
                     .arg(instrumentOf(format.key()), format.value(), stored.isEmpty() ? tr("not set") : stored);
    }
    // QHash has no fixed order; sorting keeps the lines in place between refreshes.
    lines.sort();
    m_text->setText(lines.join(QLatin1Char('\n')));
    setVisible(!lines.isEmpty());
}
