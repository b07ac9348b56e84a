#pragma once

#include <QPointer>
#include <QWidget>

class DownholeView;
class QComboBox;
class QFormLayout;
class QLabel;
class UPbGeochronology;

// The U-Pb scheme's settings panel: reference material, index channel, beam seconds and mask, the
// down-hole model of each ratio with the crops and its view, constants, uranium isotopes and the
// common-lead correction. Every change goes into the scheme's settings, which the session keeps.
class UPbSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UPbSettingsWidget(UPbGeochronology *scheme, QWidget *parent = nullptr);

    // The fields again from the scheme and the session (materials, channels, down-hole records).
    void refresh();
    DownholeView *downholeView() const { return m_view; }
    QLabel *laserLogNote() const { return m_laserLogNote; }
    // What the scheme's last run took for beam seconds and the mask; hidden before a run.
    QLabel *runMethodsNote() const { return m_runMethodsNote; }
    // The field that edits a setting, by key (for tests).
    QWidget *editorOf(const QString &key) const;

private:
    void addChoice(QFormLayout *form, const QString &label, const QString &key, const QStringList &choices,
                   bool editable = false);
    void addNumber(QFormLayout *form, const QString &label, const QString &key, double minimum, double maximum,
                   int decimals, bool integer = false);
    void addScientific(QFormLayout *form, const QString &label, const QString &key);
    void addCheck(QFormLayout *form, const QString &label, const QString &key);
    void store(const QString &key, const QVariant &value);
    void storeModel(int ratio, int choice);
    void showRatio(int ratio);
    void fillFromScheme();
    // The method a run uses in place of "Laser log" when no laser log is loaded; empty otherwise.
    static QString standInWithoutLaserLog(const QString &key, const QString &method);

    QPointer<UPbGeochronology> m_scheme;
    QHash<QString, QWidget *> m_editors;
    QComboBox *m_models[3] = {nullptr, nullptr, nullptr};
    QComboBox *m_viewRatio = nullptr;
    QLabel *m_fitNote = nullptr;
    QLabel *m_laserLogNote = nullptr;
    QLabel *m_runMethodsNote = nullptr;
    DownholeView *m_view = nullptr;
    bool m_filling = false;
};
