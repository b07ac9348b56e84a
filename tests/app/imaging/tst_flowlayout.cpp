/*
 * Checks how GraphicsFlowLayout breaks fixed-size items into rows, which heights and size hints it
 * reports, and how it keeps its item list. Most cases build a Fixture, which fills a layout with
 * items it owns, then call setGeometry and read the positions back from the items. The heights
 * passed there are only 10, so the rows come from the width alone. The last two cases build the
 * layout by hand to look at indexes, parent links and lifetimes.
 */
#include "testregistry.h"

#include "graphicsflowlayout.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A layout item of one fixed size that remembers its geometry.
class FixedItem : public QGraphicsLayoutItem
{
public:
    explicit FixedItem(QSizeF size) : m_size(size) {}
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF &constraint = QSizeF()) const override
    {
        // The minimum of 1 x 1 lets a layout squeeze an item below its preferred size, and the
        // huge maximum never caps it. The preferred size is the one given to the constructor.
        return which == Qt::MaximumSize ? QSizeF(1e6, 1e6) : (which == Qt::MinimumSize ? QSizeF(1, 1) : m_size);
        Q_UNUSED(constraint)
    }

private:
    QSizeF m_size;
};

// Owns the items while the layout holds plain pointers to them, so both must live and die
// together.
struct Fixture
{
    GraphicsFlowLayout layout;
    // Held by pointer so that an item keeps its address when the vector grows; the layout has that
    // address already.
    std::vector<std::unique_ptr<FixedItem>> items;

    explicit Fixture(int count, QSizeF size = QSizeF(451, 451), QMarginsF margins = QMarginsF())
    {
        layout.setContentsMargins(margins.left(), margins.top(), margins.right(), margins.bottom());
        for (int i = 0; i < count; ++i) {
            items.push_back(std::make_unique<FixedItem>(size));
            layout.insertItem(-1, items.back().get());
        }
    }
    ~Fixture()
    {
        // The items go first; each leaves the layout by itself.
        items.clear();
    }
    // Meaningful only after setGeometry on the layout, which is what places the items.
    QPointF at(int i) const { return items.at(size_t(i))->geometry().topLeft(); }
};

} // namespace

// Rows that fit a width, the height they need and the size hints.
class TestFlowLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsOfThumbnails_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("five") << 5;
        QTest::newRow("six") << 6;
    }
    void rowsOfThumbnails()
    {
        QFETCH(int, count);
        Fixture f(count);
        f.layout.setGeometry(QRectF(0, 0, 1000, 10));
        // Two items take 451 + 6 + 451 = 908 of the 1000; a third would need 1365. Columns and
        // rows therefore step by 457, and five items use the first five entries.
        const QList<QPointF> expected{{0, 0}, {457, 0}, {0, 457}, {457, 457}, {0, 914}, {457, 914}};
        for (int i = 0; i < count; ++i)
            QCOMPARE(f.at(i), expected.at(i));
        QCOMPARE(f.items.front()->geometry().size(), QSizeF(451, 451));
        // Three rows either way: 3 x 451 + 2 x 6 = 1365. The width comes back as it was given.
        QCOMPARE(f.layout.minimumSizeFor(QSizeF(1000, 0)), QSizeF(1000, 1365));
    }

    void exactFitAndMargins()
    {
        Fixture f(3, QSizeF(100, 50), QMarginsF(3, 4, 5, 6));
        // 3 x 100 + 2 x 6 between them, plus the left and right margins.
        f.layout.setGeometry(QRectF(0, 0, 312 + 8, 10));
        QCOMPARE(f.at(2), QPointF(3 + 212, 4));
        QCOMPARE(f.layout.minimumSizeFor(QSizeF(320, 0)).height(), 4 + 50 + 6.0);
        // One unit less than the exact fit moves the third item to a second row, 50 + 6 further
        // down.
        f.layout.setGeometry(QRectF(0, 0, 311 + 8, 10));
        QCOMPARE(f.at(2), QPointF(3, 4 + 56));
        QCOMPARE(f.layout.minimumSizeFor(QSizeF(319, 0)).height(), 4 + 106 + 6.0);
    }

    void narrowerThanOneItem()
    {
        // Each item too wide: the first stays in the top row, narrowed; the others take a row each.
        Fixture f(3, QSizeF(200, 100));
        f.layout.setGeometry(QRectF(0, 0, 150, 10));
        QCOMPARE(f.items.at(0)->geometry(), QRectF(0, 0, 150, 100));
        QCOMPARE(f.items.at(1)->geometry(), QRectF(0, 106, 200, 100));
        QCOMPARE(f.items.at(2)->geometry(), QRectF(0, 212, 200, 100));
        QCOMPARE(f.layout.minimumSizeFor(QSizeF(150, 0)).height(), 2 * 106 + 100.0);
    }

    void emptyLayout()
    {
        Fixture f(0, QSizeF(), QMarginsF(3, 4, 5, 6));
        // With no items only the margins count: 4 + 6 = 10 high, and 3 + 5 = 8 wide where no width
        // is given.
        QCOMPARE(f.layout.minimumSizeFor(QSizeF(500, 0)), QSizeF(500, 10));
        QCOMPARE(f.layout.preferredSize(), QSizeF(8, 10));
        QCOMPARE(f.layout.maximumSize(), QSizeF(8, 10));
    }

    void sizeHints()
    {
        Fixture f(4, QSizeF(100, 100));
        const QSizeF preferred = f.layout.preferredSize();
        // 106 is one item plus a gap, and 418 is all four in a line, 4 x 100 + 3 x 6. The result
        // is about 267.75, room for two items (206) but not three (312), hence two rows and a
        // height of 206.
        QCOMPARE(preferred.width(), std::sqrt(106.0 * 418.0 * 1.61803399));
        QVERIFY(std::abs(preferred.width() - 268) < 1);
        QCOMPARE(preferred.height(), 206.0);
        QCOMPARE(f.layout.maximumSize(), QSizeF(418, 418));
        // Without a constraint: the largest item minimum plus the margins.
        QCOMPARE(f.layout.minimumSizeFor(QSizeF(-1, -1)), QSizeF(1, 1));
        // A height without a width gives an empty size, not the 1 x 1 of the unconstrained case.
        QCOMPARE(f.layout.minimumSizeFor(QSizeF(-1, 300)), QSizeF(0, 0));
        QVERIFY(f.layout.sizePolicy().hasHeightForWidth());
    }

    void insertAndRemove()
    {
        GraphicsFlowLayout layout;
        FixedItem a(QSizeF(1, 1)), b(QSizeF(1, 1)), c(QSizeF(1, 1)), d(QSizeF(1, 1)), e(QSizeF(1, 1));
        layout.insertItem(-1, &a);
        layout.insertItem(1, &b);  // the count: appends
        layout.insertItem(99, &c); // beyond: appends
        layout.insertItem(-5, &d); // negative: appends
        layout.insertItem(0, &e);
        const QList<QGraphicsLayoutItem *> order{&e, &a, &b, &c, &d};
        QCOMPARE(layout.count(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(layout.itemAt(i), order.at(i));
        QCOMPARE(a.parentLayoutItem(), &layout);
        QVERIFY(!layout.itemAt(-1));
        QVERIFY(!layout.itemAt(5));
        // Indexes out of range are ignored, so the count stays at 5.
        layout.removeAt(-1);
        layout.removeAt(5);
        QCOMPARE(layout.count(), 5);
        layout.removeAt(0);
        QCOMPARE(layout.itemAt(0), &a);
        QCOMPARE(e.parentLayoutItem(), &layout); // not reset by the removal
        // Cleared by hand, so that e does not go on pointing to a layout that no longer lists it.
        e.setParentLayoutItem(nullptr);
        QCOMPARE(layout.spacing(Qt::Horizontal), 6.0);
        QCOMPARE(layout.spacing(Qt::Vertical), 6.0);
    }

    void itemsOutliveTheLayout()
    {
        auto item = std::make_unique<FixedItem>(QSizeF(5, 5));
        {
            GraphicsFlowLayout layout;
            layout.insertItem(0, item.get());
        }
        // The layout neither deletes the item nor leaves it a dangling parent, which the item's
        // own destructor would otherwise follow.
        QVERIFY(!item->parentLayoutItem());
    }
};

MIRELO_TEST(TestFlowLayout)
#include "tst_flowlayout.moc"
