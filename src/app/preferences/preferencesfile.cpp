/*
 * Moves settings between a QSettings store and a flat map of full keys, and lets the user choose
 * which groups of them come in. exportedSettings builds the map on the way out. On the way in,
 * entries condenses a map to its top-level names, chooseEntries shows them as a check list, and
 * writeChosen stores the keys whose name stayed checked. The skipped prefixes are applied both
 * when reading the store and when writing to it, and no state is kept between the steps.
 */
#include "preferences/preferencesfile.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// "Paths/ReferenceMaterialPath" gives "Paths"; a key without a slash comes back whole. entries and
// writeChosen must cut keys the same way, or a checked name would no longer match its keys.
QString entryOf(const QString &key)
{
    return key.section(QLatin1Char('/'), 0, 0);
}

QToolButton *toolButton(QWidget *parent, const QString &name, const QString &text, const char *icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    // A null icon leaves a text-only button, as for Close.
    if (icon) {
        button->setIcon(Awesome()->icon(QString::fromLatin1(icon)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    return button;
}

void checkAll(QListWidget *list, Qt::CheckState state)
{
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setCheckState(state);
}

} // namespace

namespace PreferencesFile {

// These are plain beginnings, not whole keys or groups, so a short one reaches far: "Path" also
// holds back "Paths/ReferenceMaterialPath". Check a new setting's name against them if it is meant
// to travel.
const QStringList &skippedPrefixes()
{
    static const QStringList prefixes{QStringLiteral("export"),
                                      QStringLiteral("lastExportPath"),
                                      QStringLiteral("MireloVersion"),
                                      QStringLiteral("Multithreading"),
                                      QStringLiteral("lastDataBasePath"),
                                      QStringLiteral("PythonEnabled"),
                                      QStringLiteral("Path"),
                                      QStringLiteral("firstAgilentLoad"),
                                      QStringLiteral("firstXSeriesLoad"),
                                      QStringLiteral("FirstRun"),
                                      QStringLiteral("recentSessions"),
                                      QStringLiteral("lastDBSessionImportPath")};
    return prefixes;
}

bool isSkipped(const QString &key)
{
    return std::any_of(skippedPrefixes().cbegin(), skippedPrefixes().cend(),
                       [&key](const QString &prefix) { return key.startsWith(prefix); });
}

QVariantMap exportedSettings(const QSettings &settings)
{
    // allKeys descends into groups but is relative to a group opened with beginGroup, so the
    // settings must come with none open for the map to hold full keys.
    QVariantMap values;
    for (const QString &key : settings.allKeys()) {
        if (!isSkipped(key))
            values.insert(key, settings.value(key));
    }
    return values;
}

QStringList entries(const QVariantMap &values)
{
    QStringList list;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The map iterates in key order, so "Plot/Font" and "Plot/Size" add "Plot" once. The
        // duplicate test is case-sensitive: "plot" and "Plot" stay two rows, in no fixed order
        // between them.
        const QString entry = entryOf(it.key());
        if (!list.contains(entry))
            list.append(entry);
    }
    std::sort(list.begin(), list.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return list;
}

// The caller's list is touched only on acceptance. Accepting with no row checked returns true with
// an empty list, after which writeChosen stores nothing.
bool chooseEntries(const QStringList &entries, QStringList *checked)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("importPreferencesDialog"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *top = new QHBoxLayout;
    QToolButton *all =
        toolButton(&dialog, QStringLiteral("selectAllButton"), QObject::tr("Select all"), "square-check");
    QToolButton *none = toolButton(&dialog, QStringLiteral("selectNoneButton"), QObject::tr("Select none"), "square");
    top->addWidget(all);
    top->addWidget(none);
    top->addStretch();
    layout->addLayout(top);

    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("entriesList"));
    for (const QString &entry : entries) {
        // Passing the list as parent appends the item and hands over its ownership. The check box
        // appears only once a check state is set.
        auto *item = new QListWidgetItem(entry, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    layout->addWidget(list);

    auto *bottom = new QHBoxLayout;
    QToolButton *import =
        toolButton(&dialog, QStringLiteral("importSelectedButton"), QObject::tr("Import selected"), "download");
    QToolButton *close = toolButton(&dialog, QStringLiteral("closeButton"), QObject::tr("Close"), nullptr);
    bottom->addStretch();
    bottom->addWidget(import);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    QObject::connect(all, &QToolButton::clicked, list, [list] { checkAll(list, Qt::Checked); });
    QObject::connect(none, &QToolButton::clicked, list, [list] { checkAll(list, Qt::Unchecked); });
    QObject::connect(import, &QToolButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(close, &QToolButton::clicked, &dialog, &QDialog::reject);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Clearing first keeps names from an earlier call out of the result.
    checked->clear();
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->checkState() == Qt::Checked)
            checked->append(list->item(row)->text());
    }
    return true;
}

// Adds to or overwrites the store; settings that the map does not mention keep their values.
void writeChosen(QSettings &settings, const QVariantMap &values, const QStringList &checked)
{
    const QSet<QString> chosen(checked.cbegin(), checked.cend());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Tested before the choice, because entries does not filter: a map holding
        // "Paths/ReferenceMaterialPath" does offer "Paths", but checking it writes nothing for
        // that key.
        if (isSkipped(it.key())) {
            qDebug() << "Not importing" << it.key() << "(it never travels in a preferences file)";
            continue;
        }
        if (!chosen.contains(entryOf(it.key())))
            continue;
        qDebug() << "Setting" << it.key() << "to" << it.value();
        settings.setValue(it.key(), it.value());
    }
}

} // namespace PreferencesFile
