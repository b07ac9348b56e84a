#pragma once

#include <QCoreApplication>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class QMenu;
class QWidget;
class SelectionGroup;

// A group's reference material chosen from the loaded materials: the group takes the material's
// name (the schemes find a group's material by it), becomes a reference-material group and keeps the
// choice in its stored properties.
class ReferenceMaterialChoice
{
    Q_DECLARE_TR_FUNCTIONS(ReferenceMaterialChoice)

public:
    // The group property that holds the chosen material; saved with the session.
    static const char *propertyName();
    // The group property that holds a material the user declined for the group's name.
    static const char *declinedPropertyName();

    // The loaded material a group name stands for: the same name without the "G_"/"Z_" prefix, in
    // another case, or with other spaces, underscores or hyphens ("nist 610" for G_NIST610). Empty
    // when none or several match.
    static QString matchFor(const QString &groupName, const QStringList &materials);
    static QString matchFor(const QString &groupName);
    static QStringList loadedMaterials();

    // The group's chosen material: the stored choice, else its name when that is a loaded material.
    static QString materialOf(const QSharedPointer<SelectionGroup> &group);

    // Gives the group the material; the error text when another group has the material's name.
    static QString apply(const QSharedPointer<SelectionGroup> &group, const QString &material);

    // The loaded materials as checkable entries, the one matching the group's name first; choosing one
    // applies it (an error is shown on parent).
    static void fillMenu(QMenu *menu, const QSharedPointer<SelectionGroup> &group, QWidget *parent);

    // Groups whose names match a loaded material they are not yet named after, and that were not
    // declined for it.
    static QList<QSharedPointer<SelectionGroup>> groupsToOffer();
};
