/*
 * Pins down what Selection and SelectionGroup expose through Qt's meta-object system, as exact,
 * ordered lists of text. methodsOf() and propertiesOf() turn a static meta-object into one line
 * per entry, and each test compares the lines with a list written by hand. No selection or group
 * is created and none of their methods is called; only the tables generated by moc are read. A
 * renamed parameter, a changed order or a dropped entry fails the comparison, so an intended
 * change to either class has to be repeated here.
 */
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "testregistry.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QtTest>

namespace {

// "kind name(type name, ...)" for each method the class declares itself, in index order.
QStringList methodsOf(const QMetaObject &mo)
{
    QStringList out;
    // Starting at methodOffset() leaves out what is inherited from QObject, such as destroyed()
    // and deleteLater().
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        QStringList args;
        const QList<QByteArray> types = m.parameterTypes();
        const QList<QByteArray> names = m.parameterNames();
        // A parameter without a name adds only its type, with no trailing blank. The group's
        // selectionChanged signal is such a case.
        for (int a = 0; a < types.size(); ++a)
            args.append(QString::fromLatin1(types.at(a) + (names.at(a).isEmpty() ? QByteArray() : " " + names.at(a))));
        // Only signals are told apart. Slots and invokable methods both read "method", so turning
        // one into the other shows up only if it changes the order.
        const char *kind = m.methodType() == QMetaMethod::Signal ? "signal" : "method";
        out.append(QStringLiteral("%1 %2 %3(%4)")
                       .arg(QLatin1String(kind), QLatin1String(m.typeName()), QString::fromLatin1(m.name()),
                            args.join(QStringLiteral(", "))));
    }
    return out;
}

// Each line gives type, name, access and notify signal. "int count r -" is a readable property
// that can't be written and has no notify signal; a "?" after the access would mark one that can't
// be read.
QStringList propertiesOf(const QMetaObject &mo)
{
    QStringList out;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        out.append(QStringLiteral("%1 %2 %3%4 %5")
                       .arg(QLatin1String(p.typeName()), QLatin1String(p.name()))
                       .arg(p.isWritable() ? QStringLiteral("rw") : QStringLiteral("r"))
                       .arg(p.isReadable() ? QString() : QStringLiteral("?"))
                       .arg(p.hasNotifySignal() ? QString::fromLatin1(p.notifySignal().name()) : QStringLiteral("-")));
    }
    return out;
}

// These have to match moc's normalized type names to the character, including the blank in "> >".
const QString S = QStringLiteral("QSharedPointer<Selection>");
const QString L = QStringLiteral("QList<QSharedPointer<Selection> >");

} // namespace

class TestSelectionMetaObjects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectionSurface()
    {
        // The order is that of the method table: moc puts signals first, then slots, then
        // invokable methods, each in order of declaration. Types are normalized, so a parameter
        // declared as a const reference appears as the plain type.
        const QStringList expected{
            "signal void changed()",
            "signal void propertyChanged()",
            "method void setStartTimestamp(double startTimestamp)",
            "method void setStartDateTime(QDateTime startDateTime)",
            "method void setEndTimestamp(double endTimestamp)",
            "method void setEndDateTime(QDateTime endDateTime)",
            "method double startTimestamp()",
            "method QDateTime startDateTime()",
            "method double endTimestamp()",
            "method QDateTime endDateTime()",
            "method double midTimestamp()",
            "method QDateTime midDateTime()",
            "method double duration()",
            "method QVariant property(QString name)",
            "method void setProperty(QString name, QVariant value)",
            "method void setProperties(QVariantMap p)",
            "method void removeProperty(QString propertyName)",
            "method QVariantMap properties()",
            "method QString name()",
            "method void setName(QString name)",
            "method QString comment()",
            "method void setComment(QString comment)",
            "method QSharedPointer<SelectionGroup> group()",
            "method void setGroup(QSharedPointer<SelectionGroup> group)",
            "method void link(" + S + " otherSelection)",
            "method void unlink(" + S + " otherSelection)",
            "method void setLinked(bool b)",
            "method " + L + " linkedSelections()",
            "method void setLinkedSelection(" + S + " s)",
            "method " + S + " linkedSelection()",
            "method void setLinkedSelections(" + L + " linkedSelections)",
            "method void addLinkedSelections(" + L + " linkedSelections)",
            "method void addLinkedSelection(" + S + " s)",
            "method void removeLinkedSelection(" + S + " s)",
            "method void clearLinkedSelections()",
            "method bool isLinked()",
            "method bool hasLinks()",
            "method QDateTime linkedStartDateTime()",
            "method double linkedStartTimestamp()",
            "method QDateTime linkedEndDateTime()",
            "method double linkedEndTimestamp()",
            "method QDateTime linkedMidDateTime()",
            "method double linkedMidTimestamp()",
            "method " + S + " firstLink()",
            "method " + S + " lastLink()",
            "method SelectionErrorStatus errorStatus()",
            "method void setErrorStatus(SelectionErrorStatus status)",
            "method QString errorMessage()",
            "method void setErrorMessage(QString message)",
        };
        QCOMPARE(methodsOf(Selection::staticMetaObject), expected);
        // Enum types are spelled differently in the two lists: the property carries the class name
        // in front, while the methods above show the bare SelectionErrorStatus.
        QCOMPARE(
            propertiesOf(Selection::staticMetaObject),
            (QStringList{"QString name rw changed", "QString comment rw changed", "QDateTime startDateTime rw changed",
                         "QDateTime endDateTime rw changed", "Selection::SelectionErrorStatus errorStatus rw changed",
                         "QString errorMessage rw changed"}));
    }

    void groupSurface()
    {
        // Some lines occur twice, such as selection(int index) and selections(). They are separate
        // entries of the method table, so removing one as a duplicate breaks the comparison. The
        // "&" in write() stays because normalization strips only const references.
        const QStringList expected{
            "signal void changed()",
            "signal void selectionsChanged()",
            "signal void selectionChanged(" + S + ")",
            "signal void selectionPropertiesChanged()",
            "signal void splineChanged()",
            "signal void selectionsCreated(" + L + ")",
            "signal void selectionsDeleted(" + L + ")",
            "method int count()",
            "method int countWithoutComponents()",
            "method SelectionGroupType type()",
            "method void setType(SelectionGroupType type)",
            "method Interpolator::InterpolatorType splineType()",
            "method void setSplineType(Interpolator::InterpolatorType st)",
            "method void addSelection(" + S + " selection)",
            "method bool removeSelection(" + S + " selection)",
            "method void clearSelections()",
            "method " + S + " selection(int index)",
            "method " + S + " selection(int index)",
            "method " + S + " selection(QUuid uuid)",
            "method " + L + " selections()",
            "method " + L + " selections()",
            "method " + L + " selections(QString filterExpression)",
            "method QString name()",
            "method void setName(QString name)",
            "method void read(QJsonObject json)",
            "method void write(QJsonObject& json)",
        };
        QCOMPARE(methodsOf(SelectionGroup::staticMetaObject), expected);
        // count is the one property here that is read-only and has no notify signal, and
        // splineType reports through its own signal instead of changed.
        QCOMPARE(propertiesOf(SelectionGroup::staticMetaObject),
                 (QStringList{"QString name rw changed", "SelectionGroup::SelectionGroupType type rw changed",
                              "Interpolator::InterpolatorType splineType rw splineChanged", "int count r -"}));
    }
};

// The Q_OBJECT class is defined in a .cpp, so moc's output is included at the end, after the class
// it refers to.
MIRELO_TEST(TestSelectionMetaObjects)
#include "tst_metaobjects.moc"
