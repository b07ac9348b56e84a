/*
 * Tests three item delegates on a model with a single cell, which is emptied before each slot. The
 * combo box and colour delegates are called directly, in the order in which a view would do it,
 * while the enum delegate works inside a real table view. Colour dialogs are modal and would block
 * the slot, so a handler set up beforehand answers them.
 */
#include "testregistry.h"
#include "widgetkit.h"

#include "widgets/colorbuttondelegate.h"
#include "widgets/comboboxdelegate.h"
#include "widgets/enumdelegate.h"

#include <QColorDialog>
#include <QComboBox>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

// Q_ENUM needs a gadget or object class around it and gives the enum its key names at run time. It
// stands outside the test function because moc does not handle local classes.
class Letters
{
    Q_GADGET

public:
    enum Letter { A, B, C };
    Q_ENUM(Letter)
};

// The first button is the one let go. None is listed as held, since that is the state after a
// release.
QMouseEvent release(Qt::MouseButton button)
{
    return QMouseEvent(QEvent::MouseButtonRelease, QPointF(5, 5), button, Qt::NoButton, Qt::NoModifier);
}

} // namespace

// The three cell editors, each in a table of its own.
class TestDelegates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // clear() also drops the rows and columns, so the size is set again. The cell has no item
    // until setData() creates one.
    void init()
    {
        m_model.clear();
        m_model.setRowCount(1);
        m_model.setColumnCount(1);
    }

    void comboBoxCommitsWhatItShows_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("committed");
        // With an empty list the text of the cell is replaced by a fixed name and not kept.
        QTest::newRow("no items") << QStringList() << QStringLiteral("U238") << QStringLiteral("TotalBeam");
        // A text that is not in the list falls back to the first entry, so merely opening and
        // committing the editor changes the cell.
        QTest::newRow("unknown text") << QStringList{"Ca43", "Sr88"} << QStringLiteral("U238")
                                      << QStringLiteral("Ca43");
        QTest::newRow("known text") << QStringList{"Ca43", "Sr88"} << QStringLiteral("Sr88") << QStringLiteral("Sr88");
    }

    void comboBoxCommitsWhatItShows()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, cell);
        QFETCH(QString, committed);
        ComboBoxDelegate delegate(items);
        const QModelIndex index = m_model.index(0, 0);
        m_model.setData(index, cell);
        QWidget parent;
        QStyleOptionViewItem option;
        option.rect = QRect(1, 2, 100, 20);
        // Declared after the parent, so the editor is deleted first and the parent does not delete
        // it a second time.
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, index));
        auto *box = qobject_cast<QComboBox *>(editor.get());
        QVERIFY(box);
        QCOMPARE(box->count(), items.size());
        delegate.setEditorData(box, index);
        delegate.updateEditorGeometry(box, option, index);
        // The editor takes the rectangle of the cell unchanged.
        QCOMPARE(box->geometry(), option.rect);
        delegate.setModelData(box, &m_model, index);
        QCOMPARE(m_model.data(index).toString(), committed);
    }

    void enumCommitsOnActivation()
    {
        QTableView view;
        view.setModel(&m_model);
        EnumDelegate delegate(QMetaEnum::fromType<Letters::Letter>());
        QCOMPARE(delegate.keys(), (QStringList{"A", "B", "C"}));
        // The view does not own the delegate, so the delegate has to live as long as it is used
        // here.
        view.setItemDelegate(&delegate);
        const QModelIndex index = m_model.index(0, 0);
        m_model.setData(index, QStringLiteral("A"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.edit(index);
        // A view makes its editors children of the viewport, which is where this one is found.
        auto *box = view.viewport()->findChild<QComboBox *>();
        QVERIFY(box);
        QCOMPARE(box->currentText(), QStringLiteral("A"));
        QTest::keyClick(box, Qt::Key_Down); // a choice from the keyboard activates the entry
        // The model has the value although neither Enter nor a change of focus has ended the
        // editing.
        QCOMPARE(m_model.data(index).toString(), QStringLiteral("B"));
        QVERIFY(view.isPersistentEditorOpen(index) || view.viewport()->findChild<QComboBox *>());
    }

    void colourButton()
    {
        ColorButtonDelegate delegate;
        const QModelIndex index = m_model.index(0, 0);
        m_model.setData(index, QColor(Qt::blue));
        QStyleOptionViewItem option;
        QCOMPARE(delegate.sizeHint(option, index), QSize(16, 16));

        // A right release is consumed without a dialog.
        {
            // Closes a dialog that should not appear, so that a failure shows in the count and
            // does not hang the test. The block ends this handler before the next one is set up.
            widgetkit::ModalAnswer none([](QWidget *modal) { modal->close(); });
            QMouseEvent right = release(Qt::RightButton);
            QVERIFY(delegate.editorEvent(&right, &m_model, option, index));
            QCOMPARE(none.answered(), 0);
        }

        // Cancel leaves the model; accepting writes the colour with the edit role.
        {
            widgetkit::ModalAnswer cancel([](QWidget *modal) { qobject_cast<QColorDialog *>(modal)->reject(); });
            QMouseEvent left = release(Qt::LeftButton);
            // The release counts as handled even though the dialog was cancelled.
            QVERIFY(delegate.editorEvent(&left, &m_model, option, index));
            QCOMPARE(cancel.answered(), 1);
            QCOMPARE(m_model.data(index).value<QColor>(), QColor(Qt::blue));
        }
        {
            QString title;
            // The title is copied while the dialog is open, as it need not exist once
            // editorEvent() returns.
            widgetkit::ModalAnswer accept([&title](QWidget *modal) {
                auto *dialog = qobject_cast<QColorDialog *>(modal);
                title = dialog->windowTitle();
                dialog->setCurrentColor(QColor(Qt::red));
                dialog->accept();
            });
            QMouseEvent left = release(Qt::LeftButton);
            QVERIFY(delegate.editorEvent(&left, &m_model, option, index));
            QCOMPARE(title, QStringLiteral("Color"));
            QCOMPARE(m_model.data(index, Qt::EditRole).value<QColor>(), QColor(Qt::red));
        }

        // A cell that is not editable takes no dialog; a cell without a colour goes to the base class.
        m_model.item(0, 0)->setEditable(false);
        widgetkit::ModalAnswer none([](QWidget *modal) { modal->close(); });
        QMouseEvent left = release(Qt::LeftButton);
        // The return value is true as for an editable cell, so the count is what shows that no
        // dialog came up.
        QVERIFY(delegate.editorEvent(&left, &m_model, option, index));
        QCOMPARE(none.answered(), 0);
        // The editable flag binds the user and not setData(), so the text still gets into the
        // cell.
        m_model.setData(index, QStringLiteral("not a colour"));
        QVERIFY(!delegate.editorEvent(&left, &m_model, option, index));
    }

private:
    QStandardItemModel m_model;
};

MIRELO_TEST(TestDelegates)
#include "tst_delegates.moc"
