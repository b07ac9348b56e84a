/*
 * Turns keys, clipboard text, drags and right-clicks on the data tree into model calls and
 * selection tools, and keeps the first column in sight with a second tree laid over the left edge.
 * Cells are resolved to groups, selections and channels through DataModel's roles, so the code
 * does not depend on how the model stores them. Paste and drop write through setData and
 * dropMimeData, while menu entries act on objects captured when the menu is built. The model has
 * to be set before createVerticalHeader, because both trees share it and pass its indexes to each
 * other.
 */
#include "browser/datatreeview.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "browser/datamodel.h"
#include "browser/primarymaterial.h"
#include "browser/referencematerialchoice.h"
#include "browser/selectiontools.h"
#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "qaqc/qaqcwidget.h"
#include "results/result.h"
#include "schemes/dataprocessor.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/interpolator.h"
#include "store/datamanager.h"
#include "tabular/csvdocument.h"
#include "upbgeochronology.h"
#include "widgets/guardedcall.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMetaEnum>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <memory>
#include <stdexcept>

namespace {

using ChannelPtr = QSharedPointer<TimeSeriesData>;

// An invalid index gives a null pointer, which callers use as the test for "no group here".
MireloPlenar::GroupPtr groupOf(const QModelIndex &index)
{
    return index.data(DataModel::GroupRole).value<MireloPlenar::GroupPtr>();
}

// Null for a group row; together with groupOf this tells group rows from selection rows.
MireloPlenar::SelectionPtr selectionOf(const QModelIndex &index)
{
    return index.data(DataModel::SelectionRole).value<MireloPlenar::SelectionPtr>();
}

// A pasted cell as the model takes it: a number, a unit, or the text itself.
QVariant pastedValue(const QString &text)
{
    // The number test comes first and follows the C locale: "12.5" becomes a double, while "12,5"
    // stays text.
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (ok)
        return number;
    bool isUnit = false;
    // Unit text must equal an enumerator's name exactly. The flag decides, not the returned value.
    const int unit = QMetaEnum::fromType<Result::Units>().keyToValue(text.toUtf8().constData(), &isUnit);
    if (isUnit)
        return QVariant::fromValue(Result::Units(unit));
    return text;
}

// Blank lines and surrounding spaces are kept, so each line of the clipboard still matches one row
// of the tree, and an empty line does not pull later rows up.
CsvDocument parseTable(const QByteArray &text, bool labelRow)
{
    CsvDocument::Options options;
    options.separator = QLatin1Char('\t');
    options.trim = false;
    options.skipEmptyLines = false;
    options.hasLabelRow = labelRow;
    return CsvDocument::fromData(text, options);
}

} // namespace

DataTreeView::DataTreeView(QWidget *parent) : QTreeView(parent)
{
    MireloPlenar::registerTypes();
    // The overlay is needed only while column 0 is scrolled out, so each sideways scroll checks it
    // again.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &DataTreeView::updateVerticalHeaderVisibility);
    setDragEnabled(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // On a group row the selection passed along is null, so receivers have to handle that.
    connect(this, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &index) { emit selectionDoubleClicked(groupOf(index), selectionOf(index)); });
}

DataTreeView::~DataTreeView() = default;

void DataTreeView::createVerticalHeader()
{
    if (!model())
        throw std::runtime_error("DataTreeView must have its model set before creating the vertical header.");
    // As a child of this view the overlay lies on top of it and is deleted with it.
    m_verticalHeader = new QTreeView(this);
    QTreeView *vh = m_verticalHeader;
    vh->setAutoFillBackground(true);
    // The overlay's scroll bar is hidden and disabled for the user, but setValue still works on
    // it, and that is how it follows the main tree below.
    vh->verticalScrollBar()->hide();
    vh->setStyleSheet(QStringLiteral("QTreeView { border-right: 3px solid black; }"));
    vh->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vh->verticalScrollBar()->setDisabled(true);
    // Sharing one model makes an index from either tree valid in the other, which the expand and
    // collapse handlers rely on.
    vh->setModel(model());
    vh->setHeader(new QHeaderView(Qt::Horizontal, vh));
    vh->setColumnWidth(0, header()->sectionSize(0));
    vh->setGeometry(0, 0, header()->sectionSize(0), height());
    vh->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int c = 1; c < model()->columnCount(); ++c)
        vh->setColumnHidden(c, true);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, vh->verticalScrollBar(), &QScrollBar::setValue);
    // The two resize handlers call each other, but resizing a section to its present size emits
    // nothing. If the main column goes from 100 to 140, the overlay is set to 140, its handler
    // asks the main header for 140 again, and the exchange ends.
    connect(vh->header(), &QHeaderView::sectionResized, this, [this, vh] {
        vh->setGeometry(0, 0, vh->header()->sectionSize(0), height());
        header()->resizeSection(0, vh->header()->sectionSize(0));
    });
    connect(header(), &QHeaderView::sectionResized, this, [this, vh](int section) {
        if (section != 0)
            return;
        vh->setGeometry(0, 0, header()->sectionSize(0), height());
        vh->header()->resizeSection(0, header()->sectionSize(0));
    });
    // Signals of the receiving tree are blocked while it follows, otherwise its own expanded
    // signal would come straight back here. The three connections after this one work the same
    // way.
    connect(this, &QTreeView::expanded, vh, [vh](const QModelIndex &index) {
        const QSignalBlocker blocker(vh);
        vh->expand(index);
    });
    connect(this, &QTreeView::collapsed, vh, [vh](const QModelIndex &index) {
        const QSignalBlocker blocker(vh);
        vh->collapse(index);
    });
    connect(vh, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        const QSignalBlocker blocker(this);
        expand(index);
    });
    connect(vh, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        const QSignalBlocker blocker(this);
        collapse(index);
    });
    // For a scroll area the position is in viewport coordinates, so both the lookup and the
    // mapping to the screen go through the viewport.
    connect(vh, &QWidget::customContextMenuRequested, this, [this, vh](const QPoint &position) {
        const QModelIndex index = vh->indexAt(position);
        if (index.isValid())
            showContextMenu(index, vh->viewport()->mapToGlobal(position));
    });
    // Sets the starting state, since no scrolling may have happened yet.
    updateVerticalHeaderVisibility();
}

void DataTreeView::updateVerticalHeaderVisibility()
{
    // The position of column 0 turns negative once the tree is scrolled: 40 pixels to the right
    // gives -40 and shows the overlay, 0 hides it. The pointer is null until createVerticalHeader
    // has run, yet scrolling and resizing can happen earlier.
    if (m_verticalHeader)
        m_verticalHeader->setVisible(columnViewportPosition(0) < 0);
}

void DataTreeView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    // Only the height follows the widget; the width belongs to the column resize handlers.
    if (m_verticalHeader)
        m_verticalHeader->setGeometry(0, 0, m_verticalHeader->width(), height());
}

void DataTreeView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left) {
        const QModelIndex current = currentIndex();
        // Left walks one cell at a time to column 0. From there a row with a group but no
        // selection collapses, and other rows hand the focus to their parent.
        if (current.column() > 0)
            setCurrentIndex(current.sibling(current.row(), current.column() - 1));
        else if (groupOf(current) && !selectionOf(current))
            collapse(current);
        else
            setCurrentIndex(current.parent());
        // Returning here keeps the base class from applying its own Left-key handling on top.
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        // Paste is anchored at the current cell, so without a group there the key is consumed and
        // nothing is written.
        if (!groupOf(currentIndex())) {
            event->accept();
            return;
        }
        guardedCall(MI_ORIGIN, [this] { paste(); });
    }
    QTreeView::keyPressEvent(event);
}

void DataTreeView::paste()
{
    const QByteArray text = QApplication::clipboard()->text(QClipboard::Clipboard).toUtf8();
    // The text is first read as plain data. If that throws, it is read again with its first line
    // as labels, which then are not pasted. A second failure leaves this method and ends in the
    // guardedCall around it.
    CsvDocument table = [&text] {
        try {
            return parseTable(text, false);
        } catch (const std::exception &e) {
            qDebug() << e.what();
        }
        return parseTable(text, true);
    }();
    const int rows = table.rowCount();
    if (rows == 0)
        return;
    // The first row sets the width for the whole paste; extra cells in later rows are ignored.
    const int columns = table.row(0).size();
    QAbstractItemModel *m = model();
    QModelIndex anchor = currentIndex();
    int offset = 0;
    for (int i = 0; i < rows; ++i) {
        QModelIndex target = m->index(anchor.row() + i - offset, anchor.column(), anchor.parent());
        if (!target.isValid() || target.data(DataModel::SummaryTypeRole).toInt() != 0) {
            // On to the next group whose first row is a selection row.
            const QModelIndex groupRow = anchor.parent().isValid() ? anchor.parent() : anchor;
            QModelIndex found;
            for (int g = groupRow.row() + 1; g < m->rowCount() && !found.isValid(); ++g) {
                const QModelIndex first = m->index(0, anchor.column(), m->index(g, 0));
                if (first.isValid() && selectionOf(first))
                    found = first;
            }
            // With no further group to fill, the remaining lines are dropped; rows already written
            // stay.
            if (!found.isValid())
                return;
            anchor = found;
            offset = i;
            target = anchor;
        }
        for (int j = 0; j < columns; ++j) {
            const QModelIndex cell = m->index(target.row(), anchor.column() + j, target.parent());
            // Cells that run past the last column are skipped, and the rest of the row still goes
            // in.
            if (!cell.isValid())
                continue;
            // The return value is not checked, so a cell the model refuses does not stop the
            // paste.
            m->setData(cell, pastedValue(table.cell(i, j)), Qt::EditRole);
        }
    }
}

void DataTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    showContextMenu(indexAt(event->pos()), event->globalPos());
}

void DataTreeView::dropEvent(QDropEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    // The key state at the moment of the drop decides, and Shift counts here even together with
    // other modifiers.
    const Qt::DropAction action =
        event->keyboardModifiers().testFlag(Qt::ShiftModifier) ? Qt::CopyAction : Qt::MoveAction;
    guardedCall(MI_ORIGIN, [&] {
        // The base class is not called. The model gets the row and column of the cell under the
        // cursor with that cell's parent, or -1 for both and an invalid parent when the drop hits
        // empty space.
        model()->dropMimeData(event->mimeData(), action, index.isValid() ? index.row() : -1,
                              index.isValid() ? index.column() : -1, index.parent());
    });
}

QString DataTreeView::dragLabel(int cells, Qt::KeyboardModifiers modifiers)
{
    return (modifiers == Qt::ShiftModifier ? QStringLiteral("Copy %1 selection(s)")
                                           : QStringLiteral("Move %1 selection(s)"))
        .arg(cells);
}

void DataTreeView::startDrag(Qt::DropActions)
{
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    auto *drag = new QDrag(this);
    QMimeData *mime = model()->mimeData(indexes);
    // Nothing draggable was selected. The drag does not own the data until setMimeData, so both
    // objects have to be deleted here.
    if (!mime || mime->text().isEmpty()) {
        delete mime;
        delete drag;
        return;
    }
    drag->setMimeData(mime);
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    const bool copy = modifiers == Qt::ShiftModifier;
    const QString label = dragLabel(indexes.size(), modifiers);
    QPixmap picture(100, 30);
    picture.fill(palette().color(QPalette::Window));
    {
        // The inner block ends the painter before the pixmap is handed to the drag.
        QPainter painter(&picture);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawRect(0, 0, 100, 30);
        painter.setPen(QPen(palette().color(QPalette::Text), 1));
        painter.drawText(QRect(35, 0, 55, 30), Qt::AlignCenter, label);
        painter.drawPixmap(5, 5, Awesome()->icon(QStringLiteral("ruler-horizontal")).pixmap(20, 20));
    }
    drag->setPixmap(picture);
    // Only the one action chosen at the start is offered. The result is ignored, so unlike the
    // base class this method removes no rows after a move.
    drag->exec(copy ? Qt::CopyAction : Qt::MoveAction, Qt::IgnoreAction);
}

void DataTreeView::showContextMenu(const QModelIndex &index, const QPoint &globalPosition)
{
    // buildContextMenu dereferences the group, so cells without one must be turned away first.
    if (!groupOf(index))
        return;
    QMenu menu(this);
    buildContextMenu(&menu, index);
    // exec blocks until the menu closes, so the menu can live on the stack.
    menu.exec(globalPosition);
}

void DataTreeView::buildContextMenu(QMenu *menu, const QModelIndex &index)
{
    // What the entries work on, shared by their handlers for as long as the menu lives.
    struct Target
    {
        MireloPlenar::GroupPtr group;
        MireloPlenar::SelectionPtr selection;
        ChannelPtr channel;
    };
    const auto target = std::make_shared<Target>(
        Target{groupOf(index), selectionOf(index), index.data(DataModel::ChannelRole).value<ChannelPtr>()});
    // The index must belong to a group, as the pointer is used unchecked from here on.
    const SelectionGroup::SelectionGroupType type = target->group->type();
    const bool baseline = type == SelectionGroup::sgBaseline;
    const bool reference = type == SelectionGroup::sgReferenceMaterial;
    const bool sample = type == SelectionGroup::sgSample;

    QMenu *setup = menu->addMenu(QStringLiteral("Setup"));
    QMenu *edit = menu->addMenu(QStringLiteral("Edit"));
    QMenu *view = menu->addMenu(QStringLiteral("View"));
    QMenu *spline = setup->addMenu(QStringLiteral("Spline type"));

    // Every handler keeps what it throws inside the menu and logs it with its origin.
    const auto add = [target](QMenu *to, const QString &text, void (*body)(DataTreeView *, const Target &),
                              DataTreeView *self) {
        // body is a plain function pointer, so the lambdas passed in cannot capture anything; the
        // view and the target reach them as arguments.
        QAction *action = to->addAction(text);
        QObject::connect(action, &QAction::triggered, to,
                         [body, self, target] { guardedCall(MI_ORIGIN, [&] { body(self, *target); }); });
        return action;
    };

    // The entries come from the enum itself, so a new interpolator type shows up without a change
    // here.
    const QMetaEnum types = QMetaEnum::fromType<Interpolator::InterpolatorType>();
    for (int i = 0; i < types.keyCount(); ++i) {
        const auto value = Interpolator::InterpolatorType(types.value(i));
        QAction *action = spline->addAction(QString::fromLatin1(types.key(i)));
        connect(action, &QAction::triggered, spline,
                [target, value] { guardedCall(MI_ORIGIN, [&] { target->group->setSplineType(value); }); });
        // Only the group's current type gets a check mark. It is set once while building and does
        // not follow later changes.
        if (value == target->group->splineType()) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    QAction *tePrimary = add(
        setup, QStringLiteral("Use as trace elements primary"),
        [](DataTreeView *, const Target &t) { PrimaryMaterial::choose(PrimaryMaterial::TraceElements, t.group); },
        this);
    QAction *upbPrimary = add(
        setup, QStringLiteral("Use as U-Pb primary"),
        [](DataTreeView *, const Target &t) { PrimaryMaterial::choose(PrimaryMaterial::UPb, t.group); }, this);
    QMenu *material = setup->addMenu(QStringLiteral("Reference material"));
    material->setObjectName(QStringLiteral("referenceMaterialMenu"));
    ReferenceMaterialChoice::fillMenu(material, target->group, this);
    QAction *internal = add(
        setup, QStringLiteral("Set internal standard"),
        [](DataTreeView *v, const Target &t) { setInternalStandard(v, t.group, t.selection); }, this);

    // Move and copy share one function; the last argument is true for a move and false for a copy.
    add(
        edit, QStringLiteral("Move to group"),
        [](DataTreeView *v, const Target &t) { moveOrCopySelections(t.selection, t.group, v, true); }, this);
    add(
        edit, QStringLiteral("Copy to group"),
        [](DataTreeView *v, const Target &t) { moveOrCopySelections(t.selection, t.group, v, false); }, this);
    add(
        edit, QStringLiteral("Nudge"),
        [](DataTreeView *v, const Target &t) { nudgeSelections(v, t.selection, t.group); }, this);
    add(
        edit, QStringLiteral("Optimize"), [](DataTreeView *, const Target &t) { syncSamples(t.selection, t.group); },
        this);
    // Copying is left to whoever is connected to the signal; the view does not touch the clipboard
    // here.
    add(
        edit, QStringLiteral("Copy row(s)"),
        [](DataTreeView *v, const Target &t) { emit v->copyRequested(t.group, t.selection); }, this);
    add(
        edit, QStringLiteral("Delete selections"),
        [](DataTreeView *, const Target &t) { deleteSelections(t.selection, t.group); }, this);
    // The entry exists only when the clicked cell belongs to a channel column.
    if (target->channel) {
        add(
            edit, QStringLiteral("Delete channel"),
            [](DataTreeView *, const Target &t) {
                QMessageBox box(QMessageBox::NoIcon, QString(),
                                QStringLiteral("Are you sure you want to delete %1?").arg(t.channel->name()),
                                QMessageBox::Ok | QMessageBox::Cancel);
                // With Cancel as the default button, pressing Enter does not delete. The removal
                // goes to the session's data manager, so it is not limited to the clicked group.
                box.setDefaultButton(QMessageBox::Cancel);
                if (box.exec() == QMessageBox::Ok)
                    Session().data()->removeTimeSeries(t.channel);
            },
            this);
    }

    // Every choice opens a window of its own for the group.
    add(
        view, QStringLiteral("QA/QC"),
        [](DataTreeView *, const Target &t) {
            auto *window = new QAQCWidget(t.group);
            // No one keeps a pointer to the window, so it has to free itself when closed.
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->show();
        },
        this);

    // Visibility follows the group type, while Edit is shown for all. A baseline group keeps only
    // the spline types under Setup; a reference material group gets everything; a sample group
    // gets the reference material menu and the internal standard; other types get the reference
    // material menu alone.
    material->menuAction()->setVisible(!baseline);
    spline->menuAction()->setVisible(baseline || reference);
    tePrimary->setVisible(reference);
    upbPrimary->setVisible(reference);
    internal->setVisible(reference || sample);
    view->menuAction()->setVisible(reference);
}
