/*
 * Paints single cells into small images and reads back pixels, and opens the combo box editors on
 * a hidden parent widget. The setup fills a baseline group with eleven selections on one channel,
 * the last of them far from the rest, and the tests choose colour modes on the model before
 * handing its indexes to a DataDelegate. As in an item view, the delegate gets its data through
 * the index, directly or through a filtering proxy, and writes an editor's choice back through the
 * model.
 */
#include "browserkit.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "browser/browsersettings.h"
#include "browser/datadelegate.h"
#include "browser/dataproxymodel.h"
#include "results/result.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QtTest>

using namespace browserkit;

namespace {

// Paints one cell of the model into a picture of its own.
QImage paintCell(const DataDelegate &delegate, const QModelIndex &index, bool selected = false, QSize size = {50, 20})
{
    // The image starts fully transparent, so a pixel that is still transparent afterwards shows
    // that the delegate painted nothing there.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), size);
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    option.palette = QApplication::palette();
    delegate.paint(&painter, option, index);
    // The painter is ended before the image is returned, as it must not stay active on an image
    // that is handed on.
    painter.end();
    return image;
}

} // namespace

// The cell delegate: colours by mode, the spline cells and the list editors.
class TestDataDelegate : public QObject
{
    Q_OBJECT

    std::unique_ptr<DataModel> m_model;
    GroupPtr m_group;
    ChannelPtr m_channel;

    QModelIndex cell(int row, int column) const { return m_model->index(row, column, rowOf(m_model.get(), m_group)); }
    // The last column is Pb208 as long as no other channel sorts behind it.
    int channelColumn() const { return m_model->columnCount() - 1; }

private slots:
    void init()
    {
        resetSession();
        m_model = std::make_unique<DataModel>();
        // Ten selections around 10 and one far away on a flat channel of the value 10, the odd one at 100.
        m_channel = addChannel("Pb208", TimeSeriesData::tsInput, 208, 0, 1200,
                               [](double t) { return t >= 1100 ? 100.0 : 10.0 + std::fmod(t, 3.0) * 0.01; });
        QList<QPair<double, double>> spans;
        // The spans run from 10-20 to 910-920 at rows 0 to 9. The one from 1100 to 1105 follows at
        // row 10, and the baseline's spline row at 11.
        for (int i = 0; i < 10; ++i)
            spans.append({10.0 + 100 * i, 20.0 + 100 * i});
        spans.append({1100, 1105});
        m_group = addGroup("G", SelectionGroup::sgBaseline, spans);
        settle();
    }
    void cleanup()
    {
        m_model.reset();
        resetSession();
    }

    void contrastPicksTheTextColour()
    {
        QCOMPARE(DataDelegate::textColorFor(Qt::black), QColor(Qt::white));
        QCOMPARE(DataDelegate::textColorFor(QColor("#202060")), QColor(Qt::white));
        QCOMPARE(DataDelegate::textColorFor(Qt::yellow), QColor(Qt::black));
        QCOMPARE(DataDelegate::textColorFor(Qt::red), QColor(Qt::black));
    }

    void outliersTurnRed()
    {
        DataDelegate delegate;
        m_model->setColorMode(2);
        m_model->setColorsEnabled(true);
        // Row 10 is the selection with the value 100. The pixel read below lies near the corner
        // and shows the cell's fill.
        const QImage odd = paintCell(delegate, cell(10, channelColumn()));
        const QImage normal = paintCell(delegate, cell(3, channelColumn()));
        QCOMPARE(QColor(odd.pixel(2, 2)), QColor(Qt::red));
        QVERIFY(QColor(normal.pixel(2, 2)) != QColor(Qt::red));
        // Through a filter that renumbers the rows the same selection is marked, and only it.
        DataProxyModel proxy;
        proxy.setSourceModel(m_model.get());
        FiltersState state;
        // The filter moves "G 11" from row 10 to row 2. A delegate that used the proxy's row
        // number in the model would judge the wrong selection.
        state.filters.append({true, MireloPlenar::SelectionName, QStringLiteral("1")});
        proxy.setFilters(state);
        const QModelIndex group = proxy.index(0, 0);
        QCOMPARE(proxy.rowCount(group), 3); // G 1, G 10 and G 11
        for (int r = 0; r < proxy.rowCount(group); ++r) {
            const QModelIndex index = proxy.index(r, proxy.columnCount(group) - 1, group);
            const bool far = index.data(DataModel::SelectionRole).value<SelectionPtr>()->startTimestamp() > 1000;
            // Compares two truths, so it fails for a far cell that is not red and also for a
            // normal one that is.
            QCOMPARE(QColor(paintCell(delegate, index).pixel(2, 2)) == QColor(Qt::red), far);
        }
    }

    void selectionStripHasOneBandPerPoint()
    {
        DataDelegate delegate;
        m_model->setColorMode(3);
        m_model->setColorsEnabled(true);
        m_model->setGradient(QCPColorGradient(QCPColorGradient::gpGrayscale));
        // Points at 1098..1101 hold 10, 10.01, 100 and 100: four bands, dark to bright.
        auto s = QSharedPointer<Selection>::create(m_group, 1097.5, 1101.5, false);
        m_group->addSelection(s);
        settle();
        // The start at 1097.5 lies before the selection at 1100, so the new one is not the last
        // and its row is looked up.
        const int row = m_group->selections().indexOf(s);
        // Four points on 100 pixels make bands 25 wide: x = 5 is in the first, 55 in the third and
        // 95 in the fourth. The last two hold 100 and must match.
        const QImage strip = paintCell(delegate, cell(row, channelColumn()), false, {100, 10});
        QVERIFY(qGray(strip.pixel(95, 5)) > qGray(strip.pixel(5, 5)) + 100);
        QCOMPARE(strip.pixel(55, 5), strip.pixel(95, 5));
        QVERIFY(strip.pixel(5, 5) != strip.pixel(55, 5));

        MessageCapture capture;
        // The channel ends before 5000, so this selection has no points: the cell stays unpainted
        // and one message is logged.
        auto outside = QSharedPointer<Selection>::create(m_group, 5000, 5010, false);
        m_group->addSelection(outside);
        settle();
        const QImage empty = paintCell(delegate, cell(m_group->selections().indexOf(outside), channelColumn()));
        QCOMPARE(empty.pixel(10, 10), QColor(Qt::transparent).rgba());
        QCOMPARE(capture.lines().filter("Problem getting background color: ").size(), 1);
    }

    void splineCellDrawsAPlot()
    {
        Session().data()->setIndexTime(m_channel->time());
        DataDelegate delegate;
        // The spline row comes right after the selections, so its number equals their count.
        const QImage plot = paintCell(delegate, cell(m_group->count(), channelColumn()), false, {100, 50});
        // A plot on the base colour with the curve and the band drawn in the (darker) text colour.
        const int base = qGray(QApplication::palette().color(QPalette::Base).rgb());
        // Counts pixels clearly darker than the base: with a white base of 255, those below 195.
        // The alpha test is needed because a transparent pixel also has a grey value of 0. A dark
        // palette would leave nothing to count.
        int inked = 0;
        for (int y = 0; y < plot.height(); ++y)
            for (int x = 0; x < plot.width(); ++x)
                inked += qAlpha(plot.pixel(x, y)) > 0 && qGray(plot.pixel(x, y)) < base - 60;
        QVERIFY2(inked > 50, qPrintable(QString::number(inked)));
        // Fixed columns of the spline row stay empty.
        const QImage fixed = paintCell(delegate, cell(m_group->count(), 1));
        QCOMPARE(fixed.pixel(10, 10), QColor(Qt::transparent).rgba());
    }

    void listEditors()
    {
        Settings::setUseIntStds(Settings::instance(), true);
        // Adds the internal standard columns at 4 to 6; the element is edited in column 4 and the
        // units in column 6.
        m_model->setupColumns();
        addChannel("Ca43", TimeSeriesData::tsInput, 43);
        addChannel("Out", TimeSeriesData::tsOutput);
        settle();
        DataDelegate delegate;
        QWidget parent;
        const SelectionPtr s = m_group->selections().first();
        s->setProperty("Internal element", "Ca43");
        s->setProperty("Internal units", QVariant::fromValue(Result::ppb));
        // The editor is owned twice, by its parent widget and by this pointer. The pointer is
        // declared later and so deletes first, which takes the editor off its parent.
        std::unique_ptr<QWidget> channelEditor(delegate.createEditor(&parent, {}, cell(0, 4)));
        auto *channels = qobject_cast<QComboBox *>(channelEditor.get());
        QVERIFY(channels && !channels->isEditable());
        // Pb208 from init() and Ca43 are offered; the output channel "Out" is not.
        QCOMPARE(channels->count(), 2);
        QCOMPARE(channels->currentText(), QStringLiteral("Ca43"));
        std::unique_ptr<QWidget> unitsEditor(delegate.createEditor(&parent, {}, cell(0, 6)));
        auto *units = qobject_cast<QComboBox *>(unitsEditor.get());
        QCOMPARE(units->count(), 9);
        QCOMPARE(units->currentText(), QStringLiteral("ppb"));
        units->setCurrentIndex(units->findText("ppm"));
        // The choice travels from the combo box through the model's setData() to the selection,
        // where it must arrive as the enum value and not as text.
        delegate.setModelData(units, m_model.get(), cell(0, 6));
        QCOMPARE(s->property("Internal units").value<Result::Units>(), Result::ppm);
    }
};

MIRELO_TEST(TestDataDelegate)
#include "tst_delegate.moc"
