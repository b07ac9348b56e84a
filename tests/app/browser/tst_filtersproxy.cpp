/*
 * Runs the filters panel against a real proxy and source model and compares the rows and columns
 * that stay visible. A click or table edit in the panel emits filtersChanged, the proxy takes the
 * new state in setFilters(), and the helpers then read the proxy as a view would. The session and
 * both models are built once for the class, so a test has to leave the proxy unfiltered.
 */
#include "browserkit.h"
#include "testregistry.h"

#include "browser/dataproxymodel.h"
#include "browser/filterswidget.h"

#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace browserkit;

// The filters panel wired to the tree's proxy as the session window wires them.
class TestFiltersProxy : public QObject {
  Q_OBJECT

  std::unique_ptr<DataModel> m_model;
  // Declared after its source model, so that it is also destroyed first.
  std::unique_ptr<DataProxyModel> m_proxy;

  // Walks the two levels of the tree, groups and the rows below them. A row whose SelectionRole
  // holds a null pointer is listed as "<summary>", so tests can see whether such rows were
  // filtered out.
  QStringList visibleRows() const {
    QStringList names;
    for (int g = 0; g < m_proxy->rowCount(); ++g) {
      const QModelIndex group = m_proxy->index(g, 0);
      for (int r = 0; r < m_proxy->rowCount(group); ++r) {
        const auto s = m_proxy->index(r, 0, group)
                           .data(DataModel::SelectionRole)
                           .value<SelectionPtr>();
        names << (s ? s->name() : QStringLiteral("<summary>"));
      }
    }
    return names;
  }
  QStringList visibleColumns() const {
    QStringList names;
    for (int c = 0; c < m_proxy->columnCount(); ++c)
      names << m_proxy->headerData(c, Qt::Horizontal).toString();
    return names;
  }

private Q_SLOTS:
  void initTestCase() {
    resetSession();
    m_model = std::make_unique<DataModel>();
    m_proxy = std::make_unique<DataProxyModel>();
    m_proxy->setSourceModel(m_model.get());
    // The second group has two time ranges, which show up as the rows "Zircons 1" and "Zircons 2".
    // The three channels have one type each, so a filter on one type must hide the other two.
    addGroup("Gas", SelectionGroup::sgBaseline, {{0, 20}});
    addGroup("Zircons", SelectionGroup::sgSample, {{100, 140}, {200, 220}});
    addChannel("U238", TimeSeriesData::tsInput, 238);
    addChannel("Ratio", TimeSeriesData::tsIntermediate);
    addChannel("Age", TimeSeriesData::tsOutput);
    settle();
  }
  // The proxy goes before the model it reads, and both go before the session is reset.
  void cleanupTestCase() {
    m_proxy.reset();
    m_model.reset();
    resetSession();
  }

  void panelDrivesTheProxy() {
    FiltersWidget panel;
    connect(&panel, &FiltersWidget::filtersChanged, m_proxy.get(),
            &DataProxyModel::setFilters);
    const QStringList rowsBefore = visibleRows();
    QVERIFY2(rowsBefore.contains(QStringLiteral("<summary>")),
             qPrintable(rowsBefore.join(',')));
    const QStringList columnsBefore = visibleColumns();
    QVERIFY(columnsBefore.contains(QStringLiteral("Ratio")) &&
            columnsBefore.contains(QStringLiteral("Age")));

    auto *input =
        panel.findChild<QToolButton *>(QStringLiteral("inputChannelsButton"));
    QTest::mouseClick(input, Qt::LeftButton);
    // The expectation is derived from the unfiltered columns, so columns other than the two hidden
    // channels must stay, in the same order.
    QStringList inputsOnly = columnsBefore;
    inputsOnly.removeAll(QStringLiteral("Ratio"));
    inputsOnly.removeAll(QStringLiteral("Age"));
    QCOMPARE(visibleColumns(), inputsOnly);
    // The second click clears the only type bit; with no bit set the columns are not restricted.
    QTest::mouseClick(input, Qt::LeftButton);
    QCOMPARE(visibleColumns(), columnsBefore);

    // One enabled selection-name entry: rows without a selection go.
    QTest::mouseClick(
        panel.findChild<QToolButton *>(QStringLiteral("addButton")),
        Qt::LeftButton);
    QAbstractItemModel *entries =
        panel.findChild<QTableView *>(QStringLiteral("tableView"))->model();
    // A new entry starts enabled as ChannelName, so the kind has to be changed before the text can
    // act on rows. The lower-case text matches "Zircons", so case is ignored.
    entries->setData(entries->index(0, 0), QStringLiteral("SelectionName"));
    entries->setData(entries->index(0, 1), QStringLiteral("zircons"));
    QCOMPARE(visibleRows(), (QStringList{"Zircons 1", "Zircons 2"}));

    // Unchecked, it was the only entry: an OR list with nothing enabled passes
    // everything.
    entries->setData(entries->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    QCOMPARE(visibleRows(), rowsBefore);
    QCOMPARE(visibleColumns(), columnsBefore);
  }
};

MIRELO_TEST(TestFiltersProxy)
#include "tst_filtersproxy.moc"
